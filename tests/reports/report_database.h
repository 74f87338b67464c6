/*
 * Writes report rows straight into the tables with SQL, so that a test controls the stored state
 * without going through the report objects' own saving. A test seeds a report first, then its
 * definitions and page instances, then saved values that refer to both by number, and only then
 * loads a report object to read it all back. The helpers pass numbers through as given and check
 * no references, which lets tests seed rows that point at nothing.
 */
#pragma once
// A fresh empty database per test, seeded with rows of the report tables, and the report objects
// created and called as pages do.
#include <string>

#include "platform/text/text.h"
#include "reports/report_objects.h"

namespace brenmoor254::testing {

class ReportDatabaseTest : public DatabaseTest {
 protected:
  // Doubles each apostrophe so that the literal stores exactly the text given. A name passed as
  // Smith''s is written as Smith''''s and stored with its two apostrophes.
  static std::u16string q(std::u16string_view s) { return u"'" + text::replace_all(s, u"'", u"''") + u"'"; }
  static std::u16string n(int v) { return text::decimal(v); }

  void add_report(int ref, std::u16string_view name = u"Members", std::u16string_view render_page = u"Render.asp",
                  int status = 1) {
    exec(u"INSERT INTO Report (Report_REF, ReportName, ReportFileNameOld, ReportFileNameNew, ReportStatus, "
         u"ASPFileNameNew) VALUES (" + n(ref) + u", " + q(name) + u", 'old.rpt', '/new/report', " + n(status) + u", " +
         q(render_page) + u")");
  }
  void add_definition(int ref, int report, std::u16string_view pass_name, std::u16string_view name,
                      std::u16string_view default_value, int type, int order, std::u16string_view prompt = u"Prompt") {
    exec(u"INSERT INTO ReportParameterDefinition (ReportParameterDefinition_REF, Report_REF, ParameterPassName, "
         u"ParameterName, ParameterDefaultValue, ParameterValueType, ParameterOrder, ParameterPrompt) VALUES (" +
         n(ref) + u", " + n(report) + u", " + q(pass_name) + u", " + q(name) + u", " + q(default_value) + u", " +
         n(type) + u", " + n(order) + u", " + q(prompt) + u")");
  }
  void add_page_instance(int ref, int report, int page_report = 1, std::u16string_view page_name = u"page.asp",
                         int status = 1) {
    exec(u"INSERT INTO ReportPageInstance (ReportPageInstance_Ref, Report_REF, PageName, PageReport_REF, "
         u"PageReportStatus) VALUES (" + n(ref) + u", " + n(report) + u", " + q(page_name) + u", " + n(page_report) +
         u", " + n(status) + u")");
  }
  // A saved value (value text given as SQL, so that NULL can be seeded) and its cross-reference row.
  void add_saved_value(int param_ref, int instance, int definition, std::u16string_view name,
                       std::u16string_view value_sql, int type = 3, bool user_defined = false, bool is_public = false) {
    // The value text goes in unquoted, so a caller writes 'v1' with its quotes for a text and NULL
    // for a null. The user is fixed as admin, which lets tests see whether a context came from the
    // row or from the loading call.
    exec(u"INSERT INTO ReportParameter (ReportParameter_REF, ParameterName, ParameterValue, ParameterPrompt, "
         u"ParameterUserDefined, ParameterValueType, ParameterContextRef, ParameterPublic) VALUES (" +
         n(param_ref) + u", " + q(name) + u", " + std::u16string(value_sql) + u", 'Saved prompt', " +
         n(user_defined) + u", " + n(type) + u", 'admin', " + n(is_public) + u")");
    exec(u"INSERT INTO ReportPageInstanceParameter (ReportPageInstance_Ref, ReportParameterDefinition_REF, "
         u"ReportParameter_REF, UserContext) VALUES (" + n(instance) + u", " + n(definition) + u", " + n(param_ref) +
         u", 'admin')");
  }

  ObjectRef new_report() { return create_report_object(u"brenmoor254.Report"); }
  ObjectRef load_report(int ref, std::u16string_view user_context = u"") {
    ObjectRef r = new_report();
    // The reference is narrowed to 16 bits here, so a number above 32767 would be changed before
    // the report sees it.
    call(r, u"LoadReport", int16_t(ref), std::u16string(user_context));
    return r;
  }
  static ObjectRef item(const ObjectRef& obj, std::u16string_view member, const Variant& index) {
    return call(obj, member, index).as_object();
  }
  static ObjectRef parameter_set(const ObjectRef& instance) { return get(instance, u"ParameterSet").as_object(); }
};

}  // namespace brenmoor254::testing
