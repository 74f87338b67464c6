// The report procedures, kept in the database's catalogue and called by name with typed
// parameters and a return value.
#include <gtest/gtest.h>

#include "platform/db/client.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

using db::Parameter;
using Kind = db::Parameter::Kind;

class ProceduresTest : public SampleDatabaseTest {
 protected:
  db::ProcedureResult run(std::u16string_view name, std::vector<Parameter> params) {
    auto conn = db::open(connection_string_);
    return conn->call_procedure(name, params);
  }
  static Parameter ret(const char16_t* name) { return {name, Kind::ReturnValue, Variant()}; }
  static Parameter integer(const char16_t* name, int32_t v) { return {name, Kind::Integer, Variant(v)}; }
  static Parameter txt(const char16_t* name, const char16_t* v) { return {name, Kind::Text, Variant(v)}; }
  static Parameter boolean(const char16_t* name, bool v) { return {name, Kind::Boolean, Variant(v)}; }

  // Every row of a result as "a|b".
  static std::vector<std::string> texts(db::Rowset& rs, std::initializer_list<const char16_t*> columns) {
    std::vector<std::string> out;
    for (; !rs.eof(); rs.move_next()) {
      std::u16string row;
      bool first = true;
      for (const char16_t* c : columns) {
        Variant v = rs.value(c);
        row += (first ? u"" : u"|") + (v.is_null() ? std::u16string(u"NULL") : automation::to_string(v));
        first = false;
      }
      out.push_back(u8(row));
    }
    return out;
  }
};

TEST_F(ProceduresTest, ReadingProceduresAnswerTheirColumns) {
  auto r = run(u"usp_getReportPropsFromReportRef", {integer(u"ReportRef", 1)});
  EXPECT_EQ(texts(*r.rows, {u"ReportName", u"ReportFileNameOld", u"ReportFileNameNew", u"ReportStatus", u"ASPFileNameNew"}),
            std::vector<std::string>{
                "Members by town|members_by_town.rpt|/Membership/MembersByTown|1|ReportRender.asp"});
  EXPECT_TRUE(r.return_value.is_empty());

  r = run(u"usp_getReportPageInstsRefFromReportRef", {integer(u"ReportRef", 1)});
  EXPECT_EQ(texts(*r.rows, {u"ReportPageInstance_Ref"}), std::vector<std::string>{"1"});

  r = run(u"usp_getReportDefParamPropsFromReportRef", {integer(u"ReportRef", 1)});
  EXPECT_EQ(texts(*r.rows, {u"ReportParameterDefinition_REF", u"Report_REF", u"parameterpassname", u"Parametername",
                            u"ParameterDefaultValue", u"ParameterValueType", u"ParameterOrder", u"ParameterPrompt"}),
            (std::vector<std::string>{"1|1|pTown|Town|Brenmoor|3|1|Town",
                                      "2|1|pFrom|JoinedFrom|01/01/2020|6|2|Joined from",
                                      "3|1|pActive|ActiveOnly|True|4|3|Active members only"}));

  r = run(u"usp_getReportPageInstanceFromRptPgInstanceRef", {integer(u"PageInstanceRef", 1)});
  EXPECT_EQ(texts(*r.rows, {u"Report_REF", u"PageName", u"PageReport_REF", u"PageReportStatus"}),
            std::vector<std::string>{"1|members.asp|1|1"});

  r = run(u"usp_getReportDefRefsFromReportRef", {integer(u"ReportRef", 1)});
  EXPECT_EQ(texts(*r.rows, {u"ReportParameterDefinition_REF", u"ParameterName", u"ParameterDefaultValue",
                            u"ParameterPrompt", u"ParameterValueType"}),
            (std::vector<std::string>{"1|Town|Brenmoor|Town|3", "2|JoinedFrom|01/01/2020|Joined from|6",
                                      "3|ActiveOnly|True|Active members only|4"}));

  r = run(u"usp_getReportParameterPropsFromPageInstanceRef", {integer(u"PageInstanceRef", 1)});
  EXPECT_EQ(texts(*r.rows, {u"ReportParameterDefinition_REF", u"rpParameterUserDefined", u"rpParametername",
                            u"rpparametervalue", u"ParameterPrompt", u"rpparameterValueType", u"reportparameter_REF",
                            u"parameterpublic"}),
            (std::vector<std::string>{"1|True|Town|Harrogate|Town|3|1|True",
                                      "3|False|ActiveOnly|False|Active members only|4|2|False"}));

  r = run(u"usp_getReportDefParamPropsFromReportDefRef", {integer(u"ParameterDefinitionRef", 2)});
  EXPECT_EQ(texts(*r.rows, {u"ParameterName", u"ParameterPassName", u"ParameterDefaultValue", u"ParameterValueType",
                            u"ParameterOrder", u"ParameterPrompt"}),
            std::vector<std::string>{"JoinedFrom|pFrom|01/01/2020|6|2|Joined from"});
  // no row for an unknown reference
  r = run(u"usp_getReportDefParamPropsFromReportDefRef", {integer(u"ParameterDefinitionRef", 99)});
  EXPECT_TRUE(r.rows->eof());
}

TEST_F(ProceduresTest, NextPageReportNumberIsTheHighestOrZero) {
  auto r = run(u"usp_getnextPageInstanceRefFromReportRef", {integer(u"ReportRef", 1)});
  EXPECT_EQ(texts(*r.rows, {u"maxPageReport_Ref"}), std::vector<std::string>{"1"});
  r = run(u"usp_getnextPageInstanceRefFromReportRef", {integer(u"ReportRef", 42)});
  EXPECT_EQ(texts(*r.rows, {u"maxPageReport_Ref"}), std::vector<std::string>{"0"});
}

TEST_F(ProceduresTest, InsertsReturnTheNewIdentity) {
  auto r = run(u"usp_insertNewPageInstance", {ret(u"ReturnID"), integer(u"ReportRef", 1), txt(u"PageName", u"town.asp"),
                                              integer(u"PageReportRef", 5), txt(u"ContextUser", u"O''Brien")});
  ASSERT_EQ(r.return_value.type(), automation::VarType::Long);
  EXPECT_EQ(r.return_value.as_long(), 2);
  // inserted without a status: active; the doubled apostrophes are kept as sent
  EXPECT_EQ(u8(scalar(u"SELECT PageReportStatus FROM ReportPageInstance WHERE ReportPageInstance_Ref = 2")), "1");
  EXPECT_EQ(u8(scalar(u"SELECT ContextUser FROM ReportPageInstance WHERE ReportPageInstance_Ref = 2")), "O''Brien");

  const std::vector<Parameter> param = {ret(u"ReturnParamID"),         txt(u"ParameterName", u"Town"),
                                        txt(u"ParameterValue", u"York"), txt(u"ParameterPrompt", u"Town"),
                                        boolean(u"ParameterUserDefined", true), integer(u"ParameterValueType", 3),
                                        txt(u"ParameterContextRef", u"admin"), boolean(u"ParameterPublic", false)};
  r = run(u"usp_insertNewReportParameter", param);
  EXPECT_EQ(automation::to_long(r.return_value), 3);
  r = run(u"usp_insertNewReportParameter", param);
  EXPECT_EQ(automation::to_long(r.return_value), 4);
  EXPECT_EQ(u8(scalar(u"SELECT ParameterUserDefined FROM ReportParameter WHERE ReportParameter_REF = 4")), "True");
  EXPECT_EQ(u8(scalar(u"SELECT ParameterPublic FROM ReportParameter WHERE ReportParameter_REF = 4")), "False");
}

TEST_F(ProceduresTest, UpdatesWriteTheirColumns) {
  run(u"usp_updateReport", {integer(u"ReportRef", 1), txt(u"ReportName", u"Renamed"), integer(u"ReportStatus", 2),
                            txt(u"ContextUser", u"editor")});
  EXPECT_EQ(u8(rows(u"SELECT ReportName, ReportStatus, ContextUser, ReportFileNameOld FROM Report")[0][0] + u"|" +
               rows(u"SELECT ReportStatus FROM Report")[0][0] + u"|" + scalar(u"SELECT ContextUser FROM Report")),
            "Renamed|2|editor");

  run(u"usp_updateReportPageInstance", {integer(u"ReportPageInstanceRef", 1), txt(u"PageName", u"p2.asp"),
                                        integer(u"PageReportRef", 3), integer(u"PageReportStatus", 2),
                                        txt(u"ContextUser", u"editor")});
  EXPECT_EQ(u8(scalar(u"SELECT PageName + '|' + CAST(PageReport_REF AS varchar) + '|' + CAST(PageReportStatus AS varchar) "
                      u"FROM ReportPageInstance WHERE ReportPageInstance_Ref = 1")),
            "p2.asp|3|2");

  run(u"usp_updateReportParameter", {integer(u"ParameterRef", 1), txt(u"ParameterName", u"Town"),
                                     txt(u"ParameterValue", u"Leeds"), txt(u"ParameterPrompt", u"Which town"),
                                     boolean(u"ParameterUserDefined", false), integer(u"ParameterValueType", 3),
                                     txt(u"ParameterContextRef", u"editor"), boolean(u"ParameterPublic", true)});
  EXPECT_EQ(u8(scalar(u"SELECT ParameterValue + '|' + ParameterPrompt + '|' + ParameterContextRef FROM ReportParameter "
                      u"WHERE ReportParameter_REF = 1")),
            "Leeds|Which town|editor");
  EXPECT_EQ(u8(scalar(u"SELECT ParameterUserDefined FROM ReportParameter WHERE ReportParameter_REF = 1")), "False");
}

TEST_F(ProceduresTest, CrossReferenceIsInsertedOrReplaced) {
  auto xref = [&](int32_t page, int32_t def, int32_t param, const char16_t* user) {
    run(u"usp_updateXrefReportParamTable", {integer(u"ReportPageInstanceRef", page), integer(u"ReportParameterDefRef", def),
                                            integer(u"ReportParameterRef", param), txt(u"UserContext", user)});
  };
  xref(1, 2, 7, u"a");  // new row
  xref(1, 1, 8, u"b");  // replaces the saved value of definition 1
  EXPECT_EQ(rows(u"SELECT ReportParameterDefinition_REF, ReportParameter_REF, UserContext FROM ReportPageInstanceParameter "
                 u"WHERE ReportPageInstance_Ref = 1 ORDER BY ReportParameterDefinition_REF"),
            (std::vector<std::vector<std::u16string>>{{u"1", u"8", u"b"}, {u"2", u"7", u"a"}, {u"3", u"2", u"admin"}}));
}

TEST_F(ProceduresTest, CallingErrors) {
  auto number_and_text = [&](std::u16string_view name, std::vector<Parameter> params) {
    try {
      run(name, std::move(params));
    } catch (const automation::Error& e) {
      return std::to_string(e.number()) + " " + u8(e.description());
    }
    return std::string("no error");
  };
  EXPECT_EQ(number_and_text(u"usp_noSuchProcedure", {}), "-2147217900 Could not find stored procedure 'usp_noSuchProcedure'.");
  EXPECT_EQ(number_and_text(u"usp_getReportPropsFromReportRef", {}),
            "-2147217900 Procedure or function 'usp_getReportPropsFromReportRef' expects parameter '@ReportRef', which "
            "was not supplied.");
  EXPECT_EQ(number_and_text(u"usp_getReportPropsFromReportRef", {integer(u"ReportRef", 1), integer(u"Other", 2)}),
            "-2147217900 @Other is not a parameter for procedure usp_getReportPropsFromReportRef.");
  EXPECT_EQ(number_and_text(u"usp_getReportPropsFromReportRef", {txt(u"ReportRef", u"abc")}),
            "-2147217900 Error converting data type varchar to int.");
  EXPECT_EQ(number_and_text(u"usp_updateReportParameter",
                            {integer(u"ParameterRef", 1), txt(u"ParameterName", u"n"), txt(u"ParameterValue", u"v"),
                             txt(u"ParameterPrompt", u"p"), txt(u"ParameterUserDefined", u"yes"),
                             integer(u"ParameterValueType", 3), txt(u"ParameterContextRef", u"c"),
                             boolean(u"ParameterPublic", false)}),
            "-2147217900 Error converting data type varchar to bit.");
  // procedure names ignore letter case; numeric text converts
  auto r = run(u"USP_GETREPORTPROPSFROMREPORTREF", {txt(u"reportref", u" 1 ")});
  EXPECT_FALSE(r.rows->eof());
}

TEST_F(ProceduresTest, ProceduresAreRowsAnAdministratorCanChange) {
  EXPECT_EQ(u8(scalar(u"SELECT count(*) FROM sys_procedures")), "14");
  EXPECT_EQ(u8(scalar(u"SELECT parameters FROM sys_procedures WHERE name = 'usp_updateReport'")),
            "@ReportRef int, @ReportName varchar(255), @ReportStatus int, @ContextUser varchar(255)");
  // a changed body is used at the next call
  exec(u"UPDATE sys_procedures SET body = 'SELECT ReportName + ''!'' AS ReportName FROM Report WHERE Report_REF = "
       u"@ReportRef' WHERE name = 'usp_getReportPropsFromReportRef'");
  auto r = run(u"usp_getReportPropsFromReportRef", {integer(u"ReportRef", 1)});
  EXPECT_EQ(u8(automation::to_string(r.rows->value(u"ReportName"))), "Members by town!");
  // and definitions can be sent as T-SQL
  exec(u"CREATE PROCEDURE usp_twice @n int, @label varchar(20) = 'x'\r\nAS\r\nSELECT @label + '=' + CAST(@n * 2 AS "
       u"varchar) AS result\r\nRETURN @n * 2");
  r = run(u"usp_twice", {ret(u"RETURN_VALUE"), integer(u"n", 21)});
  EXPECT_EQ(u8(automation::to_string(r.rows->value(u"result"))), "x=42");
  EXPECT_EQ(automation::to_long(r.return_value), 42);
  // a definition the engine cannot read is refused
  EXPECT_EQ(error_number([&] { exec(u"CREATE PROCEDURE usp_bad @n int AS SELECT 'unclosed"); }),
            automation::errnum::DbStatement);
  EXPECT_EQ(error_number([&] { exec(u"CREATE PROCEDURE usp_twice @n int AS SELECT 1"); }), automation::errnum::DbStatement);
  exec(u"DROP PROCEDURE usp_twice");
  EXPECT_EQ(error_number([&] { run(u"usp_twice", {integer(u"n", 1)}); }), automation::errnum::DbStatement);
}

TEST_F(ProceduresTest, LeftOutParametersTakeTheirDefaultsConverted) {
  exec(u"CREATE TABLE defaults_kept (n int, s varchar(20), d datetime, f bit)");
  exec(u"CREATE PROCEDURE usp_keepDefaults @n int = -1, @s varchar(20) = 'it''s', @d datetime = '01/02/2025', "
       u"@f bit = 1, @none varchar(5) = NULL\r\nAS\r\nINSERT INTO defaults_kept (n, s, d, f) VALUES (@n, @s, @d, @f)\r\n"
       u"SELECT n, s, convert(varchar, d, 121) AS d, f, isNull(@none, 'null') AS none FROM defaults_kept\r\nRETURN @n");
  auto r = run(u"usp_keepDefaults", {ret(u"RETURN_VALUE")});
  EXPECT_EQ(texts(*r.rows, {u"n", u"s", u"d", u"f", u"none"}),
            std::vector<std::string>{"-1|it's|2025-02-01 00:00:00.000|True|null"});
  EXPECT_EQ(automation::to_long(r.return_value), -1);
}

TEST_F(ProceduresTest, BodiesMayDeclareAndSetVariables) {
  exec(u"CREATE PROCEDURE usp_newLocation @town varchar(50)\r\nAS\r\nDECLARE @id int\r\n"
       u"INSERT INTO location (town) VALUES (@town)\r\nSET @id = SCOPE_IDENTITY()\r\n"
       u"SELECT @id AS id, @town + '!' AS shout\r\nRETURN @id");
  auto r = run(u"usp_newLocation", {ret(u"RETURN_VALUE"), txt(u"town", u"Ripon")});
  EXPECT_EQ(automation::to_long(r.return_value), 3);
  EXPECT_EQ(u8(automation::to_string(r.rows->value(u"id")) + u"|" + automation::to_string(r.rows->value(u"shout"))),
            "3|Ripon!");
  // and so may batches
  EXPECT_EQ(u8(scalar(u"DECLARE @n int = 5\r\nSET @n = @n * 2\r\nSELECT @n")), "10");
  EXPECT_EQ(u8(scalar(u"DECLARE @d datetime = '25/12/2026'\r\nSELECT convert(varchar, @d, 106)")), "25 Dec 2026");
  EXPECT_EQ(u8(scalar(u"DECLARE @s varchar(10)\r\nSELECT isNull(@s, 'none')")), "none");
  // a datetime compared with a text variable compares dates, on either side
  EXPECT_EQ(u8(scalar(u"DECLARE @t varchar(30) = '01/01/2099'\r\nSELECT CASE WHEN getdate() > @t THEN 'later' ELSE "
                      u"'earlier' END + '|' + CASE WHEN @t < getdate() THEN 'later' ELSE 'earlier' END")),
            "earlier|earlier");
  EXPECT_EQ(error_number([&] { exec(u"SET @undeclared = 1"); }), automation::errnum::DbStatement);
  // assignment by SELECT is refused rather than run as a select that compares with the variable
  exec(u"INSERT INTO location (town) VALUES ('Thirsk')");
  try {
    auto rs = db::open(connection_string_)->execute(u"DECLARE @t varchar(20)\r\nSELECT @t = town FROM location\r\nSELECT @t AS t");
    FAIL() << "SELECT @t = town ran, first column " << u8(rs->column_name(0));
  } catch (const automation::Error& e) {
    EXPECT_EQ(e.number(), automation::errnum::DbStatement);
    EXPECT_EQ(u8(e.description()), "The embedded engine assigns variables with SET only: SET @t = (SELECT ...).");
  }
  EXPECT_EQ(u8(scalar(u"DECLARE @t varchar(20)\r\nSET @t = (SELECT town FROM location WHERE town = 'thirsk')\r\nSELECT @t")), "Thirsk");
}

}  // namespace
}  // namespace brenmoor254::testing
