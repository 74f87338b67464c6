#pragma once
// MailMerge: the merge fields a user group may use (as drop-down options), the chosen recipients
// (as list options), and for one recipient the personalised e-mail body and the address to send to.
// A merge field is a text that stands verbatim in the body; its value query (merge_sql) yields the
// field's value for one member, "[/MEM]" in it standing for the member number.
#include <cstdint>
#include <string>

#include "frame/thread_context.h"
#include "platform/automation/collections.h"
#include "platform/automation/object.h"

namespace brenmoor254::mailmerge {

using automation::Variant;

class MailMerge final : public automation::Object, public frame::ContextSetters, public frame::Diagnostics {
 public:
  MailMerge() { hold_references(); }
  const automation::ClassInfo& class_info() const override;
  void visit_references(automation::ReferenceVisitor& v) const override {
    merge_fields_.visit_references(v);
    merge_sql_.visit_references(v);
  }
  void clear_references() override {
    merge_fields_.clear();
    merge_sql_.clear();
  }

  // true: BuildEmailText reloads the merge-SQL list on every call; false: it uses the list as it is.
  bool clearSqlMergeObj = true;
  // true: GetMergeFields queries the database; false: it does nothing (unless told to clear).
  bool clearMergeObj = true;

  // Hand-filled entries; a key already present fails with 457.
  void addMergeField(const Variant& Description, const Variant& MergeField);
  void addSqlField(const Variant& sql, const Variant& MergeField);
  // One "<option value="field">label</option>" per merge field, in list order.
  std::u16string ReturnMergeOptionsList();
  void ClearMergeList() { merge_fields_.clear(); }
  void ClearSqlList() { merge_sql_.clear(); }

  // Loads the merge fields of a user group into the merge-field list.
  void GetMergeFields(int32_t group, bool clear, const std::u16string& connectionString);
  // The "<option>" list of the e-mail rows named by a comma-separated list of email_ref numbers.
  std::u16string GetEmailAddresses(const std::u16string& emailRefs, const std::u16string& connectionString);
  bool CheckEmailAddress(const std::u16string& emailAddress);
  int32_t GetIndividualRef(int32_t emailRef);
  // The address of an e-mail row, or "" when it fails CheckEmailAddress.
  std::u16string GetEmailAddress(int32_t emailRef);
  // Puts the values of the merge fields found in emailBody in their place (writing the merged text
  // back into emailBody); the result is the body, or "" when asked to fail on an unresolved field.
  std::u16string BuildEmailText(std::u16string& emailBody, int32_t emailRef, int32_t group,
                                bool ReturnIfMergeValuesFalse, const std::u16string& connectionString);

  const automation::OrderedDict& merge_fields() const { return merge_fields_; }
  const automation::OrderedDict& merge_sql() const { return merge_sql_; }

 private:
  void LoadMergeSql(int32_t group);
  int32_t GetMemberRef(int32_t individualRef, int32_t organisationRef);

  automation::OrderedDict merge_fields_;  // merge field -> description
  automation::OrderedDict merge_sql_;     // merge field -> value query
};

}  // namespace brenmoor254::mailmerge
