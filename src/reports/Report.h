#pragma once
// Report: one report definition with its page instances and parameter definitions, loaded and saved
// through the report procedures, and the render URL of a page instance with its checksums.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "frame/helper.h"
#include "platform/automation/collections.h"
#include "platform/automation/object.h"
#include "reports/ReportEnums.h"
#include "reports/ReportOriginalParameter.h"
#include "reports/ReportPageInstance.h"

namespace brenmoor254::reports {

class Report final : public automation::Object {
 public:
  Report() { hold_references(); }
  const automation::ClassInfo& class_info() const override;
  void visit_references(automation::ReferenceVisitor& v) const override {
    page_instances_.visit_references(v);
    definitions_.visit_references(v);
  }
  void clear_references() override {
    page_instances_.clear();
    definitions_.clear();
  }

  int16_t Report_REF() const { return report_ref_; }
  std::u16string ReportName;
  std::u16string ReportFileNameOld() const { return file_name_old_; }
  std::u16string ReportFileNameNew() const { return file_name_new_; }
  int32_t ReportStatus = 0;  // ReportStatusEnum
  std::u16string ReportUserContext;

  int16_t PageInstanceCount() const;
  automation::ObjectRef NewEnum();
  int16_t OriginalParameterCount() const;
  std::shared_ptr<ReportOriginalParameter> OriginalParameterItem(Variant& vIndex);
  std::shared_ptr<ReportPageInstance> CurrentPageInstance();
  std::shared_ptr<ReportPageInstance> PageInstanceItem(Variant& vIndex);

  void LoadReport(int16_t& theReportRef, std::u16string& theUserContext, std::u16string& theConnectionString);
  void CreateNewPageInstance(int16_t& theReportRef, std::u16string& thePageName, std::u16string& theUserContext,
                             std::u16string& theConnectionString);
  void SaveReport();

  void SetupReportToRender(int16_t& theReportRef, int16_t& theReportPageRef, std::u16string& strConnectionString);
  // The render page name and a query text carrying every parameter value of the page instance with
  // its checksum (MD5 of the value followed by the hash key). The key only enters the digests.
  std::u16string ReportRenderURL(std::u16string& theGlobalHashKey, int16_t& ReportPageInstanceRef);

  // A value as the render URL carries it (not a member pages can call; public for the fuzz target).
  static std::u16string EncodeUrlValue(std::u16string_view value);

 private:
  void ResetReport();
  void AddPageInstance(int16_t reference);
  void AddDefinition(int16_t definitionRef, int16_t reportRef, const std::u16string& passName,
                     const std::u16string& name, const std::u16string& defaultValue, int32_t valueType,
                     int16_t order, const std::u16string& prompt);
  std::shared_ptr<ReportPageInstance> page_instance(const Variant& index) const;

  static std::u16string BuildDateParts(automation::Date date, int16_t position, const std::u16string& passName,
                                       std::u16string_view hashKey);

  frame::Helper helper_;
  int16_t report_ref_ = 0;
  std::u16string file_name_old_;
  std::u16string file_name_new_;
  std::u16string render_page_;  // ASPFileNameNew: the head of the render URL
  int16_t current_page_instance_ref_ = 0;
  automation::KeyedList page_instances_;  // ReportPageInstance by the decimal text of its reference
  automation::KeyedList definitions_;     // ReportOriginalParameter by the decimal text of its reference
};

}  // namespace brenmoor254::reports
