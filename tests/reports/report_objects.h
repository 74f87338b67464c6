#pragma once
// Report classes created as pages create them: by programmatic identifier, through the component's
// class list once they are listed there, until then through a registry of the same identifiers.
#include <string_view>

#include "frame/classes.h"
#include "platform/automation/registry.h"
#include "reports/Report.h"
#include "reports/ReportOriginalParameter.h"
#include "reports/ReportPageInstance.h"
#include "reports/ReportPageInstanceTpParam.h"
#include "reports/ReportParameter.h"
#include "reports/ReportParameterSet.h"
#include "reports/cMD5.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {

inline ObjectRef create_report_object(std::u16string_view progid) {
  if (frame::class_registry().contains(progid)) return frame::create_object(progid);
  static const automation::Registry classes = [] {
    using automation::make;
    automation::Registry r;
    r.add(u"brenmoor254.Report", make<reports::Report>);
    r.add(u"brenmoor254.ReportPageInstance", make<reports::ReportPageInstance>);
    r.add(u"brenmoor254.ReportParameterSet", make<reports::ReportParameterSet>);
    r.add(u"brenmoor254.ReportParameter", make<reports::ReportParameter>);
    r.add(u"brenmoor254.ReportOriginalParameter", make<reports::ReportOriginalParameter>);
    r.add(u"brenmoor254.ReportPageInstanceTpParam", make<reports::ReportPageInstanceTpParam>);
    r.add(u"brenmoor254.cMD5", make<reports::cMD5>);
    return r;
  }();
  return classes.create(progid);
}

// The text a call returned (failing the test when it is not a text).
inline std::u16string text_of(const Variant& v) {
  EXPECT_TRUE(v.is_string()) << "type " << u8(Variant::type_name(v.type()));
  return v.is_string() ? v.as_string() : std::u16string();
}

}  // namespace brenmoor254::testing
