// Loading and saving reports, page instances and parameter sets through the report procedures,
// against a fresh database seeded per test.
#include "reports/report_database.h"

namespace brenmoor254::testing {
namespace {

using namespace automation::errnum;

class ReportPersistenceTest : public ReportDatabaseTest {};

TEST_F(ReportPersistenceTest, LoadReportReadsPropertiesInstancesAndDefinitions) {
  add_report(3, u"Members by town", u"ReportRender.asp", 2);
  add_definition(5, 3, u"pTown", u"Town", u"Leeds", 3, 1, u"Which town?");
  add_definition(6, 3, u"pFrom", u"From", u"01/01/2020", 6, 2);
  add_page_instance(7, 3, 1, u"first.asp");
  add_page_instance(9, 3, 2, u"second.asp");
  add_page_instance(8, 4);  // another report's

  ObjectRef r = load_report(3, u"jsmith");
  EXPECT_EQ(get(r, u"Report_REF").as_int16(), 3);
  EXPECT_EQ(get(r, u"ReportName").as_string(), u"Members by town");
  EXPECT_EQ(get(r, u"ReportFileNameOld").as_string(), u"old.rpt");
  EXPECT_EQ(get(r, u"ReportFileNameNew").as_string(), u"/new/report");
  EXPECT_EQ(get(r, u"ReportStatus").as_long(), 2);
  EXPECT_EQ(get(r, u"ReportUserContext").as_string(), u"jsmith");

  ASSERT_EQ(get(r, u"PageInstanceCount").as_int16(), 2);
  EXPECT_EQ(get(item(r, u"PageInstanceItem", int16_t{1}), u"PageName").as_string(), u"first.asp");
  EXPECT_EQ(get(item(r, u"", u"9"), u"PageName").as_string(), u"second.asp") << "default member by key";
  EXPECT_EQ(error_number([&] { call(r, u"PageInstanceItem", u"8"); }), InvalidCall);
  ObjectRef e = get(r, u"NewEnum").as_object();
  std::vector<int16_t> order;
  while (call(e, u"MoveNext").as_bool()) order.push_back(get(get(e, u"Current").as_object(), u"ReportPageInstanceRef").as_int16());
  EXPECT_EQ(order, (std::vector<int16_t>{7, 9}));

  ASSERT_EQ(get(r, u"OriginalParameterCount").as_int16(), 2);
  ObjectRef def = item(r, u"OriginalParameterItem", u"5");
  EXPECT_EQ(get(def, u"ReportParameterDefinitionRef").as_int16(), 5);
  EXPECT_EQ(get(def, u"ReportRef").as_int16(), 3);
  EXPECT_EQ(get(def, u"ParameterPassName").as_string(), u"pTown");
  EXPECT_EQ(get(def, u"ParameterName").as_string(), u"Town");
  EXPECT_EQ(get(def, u"ParameterDefaultValue").as_string(), u"Leeds");
  EXPECT_EQ(get(def, u"ParameterValueType").as_long(), 3);
  EXPECT_EQ(get(def, u"ParameterOrder").as_int16(), 1);
  EXPECT_EQ(get(def, u"ParameterPrompt").as_string(), u"Which town?");
  EXPECT_EQ(get(item(r, u"OriginalParameterItem", int16_t{2}), u"ParameterName").as_string(), u"From");
}

TEST_F(ReportPersistenceTest, EmptyUserContextBecomesUnknownThroughEveryLoadedObject) {
  add_report(1);
  add_definition(1, 1, u"p1", u"One", u"x", 3, 1);
  add_definition(2, 1, u"p2", u"Two", u"y", 3, 2);
  add_page_instance(1, 1);
  add_saved_value(1, 1, 2, u"Two", u"'saved'");

  ObjectRef r = load_report(1);
  EXPECT_EQ(get(r, u"ReportUserContext").as_string(), u"Unknown");
  ObjectRef instance = item(r, u"PageInstanceItem", int16_t{1});
  EXPECT_EQ(get(instance, u"ReportPageUserContext").as_string(), u"Unknown");
  ObjectRef set = parameter_set(instance);
  ASSERT_EQ(get(set, u"ParameterCount").as_int16(), 2);
  for (int16_t i = 1; i <= 2; ++i)
    EXPECT_EQ(get(item(set, u"Item", i), u"ParameterUserContext").as_string(), u"Unknown") << i;
}

TEST_F(ReportPersistenceTest, SavedValuesFollowTheDefinitionsWithoutOne) {
  add_report(1);
  add_definition(1, 1, u"p1", u"One", u"d1", 3, 1);
  add_definition(2, 1, u"p2", u"Two", u"d2", 6, 2, u"Second");
  add_definition(3, 1, u"p3", u"Three", u"d3", 3, 3);
  add_page_instance(4, 1);
  add_saved_value(20, 4, 3, u"Three saved", u"'v3'", 1, true, true);
  add_saved_value(21, 4, 1, u"One saved", u"'v1'");

  ObjectRef r = load_report(1, u"jsmith");
  ObjectRef set = parameter_set(item(r, u"PageInstanceItem", u"4"));
  ASSERT_EQ(get(set, u"ParameterCount").as_int16(), 3);
  struct Expect {
    int16_t def, ref;
    const char16_t* name;
    const char16_t* value;
    const char16_t* pass;
  };
  const Expect expected[] = {{2, 0, u"Two", u"d2", u"p2"}, {3, 20, u"Three saved", u"v3", u"p3"},
                             {1, 21, u"One saved", u"v1", u"p1"}};
  for (int16_t i = 1; i <= 3; ++i) {
    ObjectRef p = item(set, u"", i);
    const Expect& x = expected[i - 1];
    EXPECT_EQ(get(p, u"ParameterDefinitionRef").as_int16(), x.def) << i;
    EXPECT_EQ(get(p, u"ParameterRef").as_int16(), x.ref) << i;
    EXPECT_EQ(get(p, u"ParameterName").as_string(), x.name) << i;
    EXPECT_EQ(get(p, u"ParameterValue").as_string(), x.value) << i;
    EXPECT_EQ(get(p, u"ParameterDefPassName").as_string(), x.pass) << i;
  }
  ObjectRef e = get(set, u"NewEnum").as_object();
  std::vector<int16_t> walked;
  while (call(e, u"MoveNext").as_bool())
    walked.push_back(get(get(e, u"Current").as_object(), u"ParameterDefinitionRef").as_int16());
  EXPECT_EQ(walked, (std::vector<int16_t>{2, 3, 1})) << "the set enumerates in list order";
  ObjectRef three = item(set, u"Item", u"3");
  EXPECT_TRUE(get(three, u"ParameterUserDefined").as_bool());
  EXPECT_TRUE(get(three, u"ParameterPublic").as_bool());
  EXPECT_EQ(get(three, u"ParameterDataType").as_long(), 1) << "the type saved with the value";
  EXPECT_EQ(get(three, u"ParameterDefValueType").as_long(), 3) << "the definition's type";
  EXPECT_EQ(get(three, u"ParameterDefName").as_string(), u"Three");
  EXPECT_EQ(get(three, u"ParameterPrompt").as_string(), u"Saved prompt");
  EXPECT_EQ(get(item(set, u"Item", u"2"), u"ParameterDefPrompt").as_string(), u"Second");
  EXPECT_EQ(get(item(set, u"Item", u"2"), u"ParameterDefOrder").as_int16(), 2);
  EXPECT_EQ(frame::context().report_connection, nullptr) << "the report connection is closed after loading";
}

TEST_F(ReportPersistenceTest, ApostrophesAreSentDoubledOnceAndReadBackSingle) {
  add_report(1);
  add_definition(1, 1, u"p1", u"Name", u"", 3, 1);
  add_page_instance(1, 1);
  ObjectRef r = load_report(1, u"jsmith");
  ObjectRef instance = item(r, u"PageInstanceItem", int16_t{1});
  ObjectRef p = item(parameter_set(instance), u"Item", int16_t{1});
  put(p, u"ParameterName", u"O'Brien");
  put(p, u"ParameterValue", u"O'Brien & Co");
  call(instance, u"SavePageInstance");
  EXPECT_EQ(rows(u"SELECT ParameterName, ParameterValue FROM ReportParameter"),
            (std::vector<std::vector<std::u16string>>{{u"O''Brien", u"O''Brien & Co"}}));

  r = load_report(1, u"jsmith");
  instance = item(r, u"PageInstanceItem", int16_t{1});
  p = item(parameter_set(instance), u"Item", int16_t{1});
  EXPECT_EQ(get(p, u"ParameterName").as_string(), u"O'Brien");
  EXPECT_EQ(get(p, u"ParameterValue").as_string(), u"O'Brien & Co");
  call(instance, u"SavePageInstance");  // an update now: the value has its reference
  EXPECT_EQ(rows(u"SELECT ParameterName, ParameterValue FROM ReportParameter"),
            (std::vector<std::vector<std::u16string>>{{u"O''Brien", u"O''Brien & Co"}}));
}

TEST_F(ReportPersistenceTest, SaveReportKeepsTheReportNameAcrossLoadsAndSaves) {
  add_report(1, u"Smith''s members");  // stored as the database keeps it: apostrophe doubled
  ObjectRef r = load_report(1, u"jsmith");
  put(r, u"ReportStatus", int32_t{3});
  call(r, u"SaveReport");
  call(load_report(1, u"jsmith"), u"SaveReport");
  EXPECT_EQ(rows(u"SELECT ReportName, ReportStatus, ContextUser FROM Report"),
            (std::vector<std::vector<std::u16string>>{{u"Smith''s members", u"3", u"jsmith"}}));
}

TEST_F(ReportPersistenceTest, SaveReportSendsANameSetByThePageWithItsApostrophesDoubledOnce) {
  add_report(1);
  struct Case {
    const char16_t* set;
    const char16_t* stored;
  };
  // A name is taken in display form before it is made SQL-friendly, so a page may give either form.
  const Case cases[] = {{u"Smith's members", u"Smith''s members"},
                        {u"Smith''s members", u"Smith''s members"},
                        {u"d'Arcy & O''Brien", u"d''Arcy & O''Brien"}};
  for (const Case& c : cases) {
    ObjectRef r = load_report(1, u"d'Arcy");
    put(r, u"ReportName", c.set);
    call(r, u"SaveReport");
    EXPECT_EQ(rows(u"SELECT ReportName, ContextUser FROM Report"),
              (std::vector<std::vector<std::u16string>>{{c.stored, u"d''Arcy"}}))
        << u8(c.set);
    EXPECT_EQ(get(load_report(1), u"ReportName").as_string(), c.stored) << "the getter is plain";
  }
}

TEST_F(ReportPersistenceTest, CreateNewPageInstanceNumbersSavesAndSelectsIt) {
  add_report(1);
  add_definition(1, 1, u"p1", u"One", u"d1", 3, 1);
  add_definition(2, 1, u"p2", u"Two", u"d2", 3, 2);
  add_page_instance(3, 1, 4);
  add_page_instance(4, 1, 2);
  const std::u16string other = connection_string_;
  frame::context().connection_string.clear();

  ObjectRef r = new_report();
  call(r, u"CreateNewPageInstance", int16_t{1}, u"new.asp", u"jsmith", other);
  EXPECT_EQ(frame::context().connection_string, other) << "the connection string rule";

  const std::u16string new_ref = scalar(u"SELECT max(ReportPageInstance_Ref) FROM ReportPageInstance");
  EXPECT_EQ(new_ref, u"5");
  EXPECT_EQ(rows(u"SELECT Report_REF, PageName, PageReport_REF, PageReportStatus, ContextUser FROM ReportPageInstance "
                 u"WHERE ReportPageInstance_Ref = 5"),
            (std::vector<std::vector<std::u16string>>{{u"1", u"new.asp", u"5", u"1", u"jsmith"}}));
  EXPECT_EQ(get(r, u"PageInstanceCount").as_int16(), 3);
  ObjectRef current = call(r, u"CurrentPageInstance").as_object();
  EXPECT_EQ(get(current, u"ReportPageInstanceRef").as_int16(), 5);
  EXPECT_EQ(current, item(r, u"PageInstanceItem", u"5"));
  EXPECT_EQ(rows(u"SELECT x.ReportParameterDefinition_REF, p.ParameterValue, x.UserContext "
                 u"FROM ReportPageInstanceParameter x JOIN ReportParameter p ON p.ReportParameter_REF = "
                 u"x.ReportParameter_REF WHERE x.ReportPageInstance_Ref = 5 ORDER BY 1"),
            (std::vector<std::vector<std::u16string>>{{u"1", u"d1", u"jsmith"}, {u"2", u"d2", u"jsmith"}}));
}

TEST_F(ReportPersistenceTest, CreateNewPageInstanceOnAReportWithoutInstancesStartsAtOne) {
  add_report(2);
  ObjectRef r = new_report();
  call(r, u"CreateNewPageInstance", int16_t{2}, u"first.asp");
  EXPECT_EQ(get(call(r, u"CurrentPageInstance").as_object(), u"PageReportRef").as_int16(), 1);
  EXPECT_EQ(get(r, u"ReportUserContext").as_string(), u"Unknown");
}

TEST_F(ReportPersistenceTest, NewPageInstanceIsInsertedWithoutItsStatusThenUpdatedWithIt) {
  add_report(1);
  ObjectRef instance = create_report_object(u"brenmoor254.ReportPageInstance");
  put(instance, u"ReportRef", int16_t{1});
  put(instance, u"PageName", u"O'Brien.asp");
  put(instance, u"PageReportRef", int16_t{6});
  put(instance, u"PageReportStatus", int32_t{2});
  put(instance, u"ReportPageUserContext", u"jsmith");
  call(instance, u"SavePageInstance");
  const int16_t ref = get(instance, u"ReportPageInstanceRef").as_int16();
  EXPECT_EQ(ref, 1);
  EXPECT_EQ(scalar(u"SELECT PageReportStatus FROM ReportPageInstance"), u"1") << "the database's own status";
  call(instance, u"SavePageInstance");
  EXPECT_EQ(rows(u"SELECT count(*), max(PageName), max(PageReportStatus), max(PageReport_REF) FROM ReportPageInstance"),
            (std::vector<std::vector<std::u16string>>{{u"1", u"O''Brien.asp", u"2", u"6"}}));
}

TEST_F(ReportPersistenceTest, LoadPageInstanceOnItsOwn) {
  add_report(1);
  add_definition(1, 1, u"p1", u"One", u"d1", 3, 1);
  add_page_instance(12, 1, 3, u"O''Brien.asp", 4);
  ObjectRef instance = create_report_object(u"brenmoor254.ReportPageInstance");
  call(instance, u"LoadPageInstance", int16_t{12}, u"jsmith");
  EXPECT_EQ(get(instance, u"ReportPageInstanceRef").as_int16(), 12);
  EXPECT_EQ(get(instance, u"ReportRef").as_int16(), 1);
  EXPECT_EQ(get(instance, u"PageName").as_string(), u"O'Brien.asp");
  EXPECT_EQ(get(instance, u"PageReportRef").as_int16(), 3);
  EXPECT_EQ(get(instance, u"PageReportStatus").as_long(), 4);
  EXPECT_EQ(get(instance, u"ReportPageUserContext").as_string(), u"jsmith");
  EXPECT_EQ(get(parameter_set(instance), u"ParameterCount").as_int16(), 1);

  ObjectRef missing = create_report_object(u"brenmoor254.ReportPageInstance");
  EXPECT_EQ(error_number([&] { call(missing, u"LoadPageInstance", int16_t{13}, u"jsmith"); }), NoCurrentRecord);
  EXPECT_EQ(get(missing, u"ReportPageInstanceRef").as_int16(), 13) << "the reference is set before the row is read";
}

TEST_F(ReportPersistenceTest, SavingANewValueTwiceInsertsItTwice) {
  add_report(1);
  add_definition(1, 1, u"p1", u"One", u"d1", 3, 1);
  add_page_instance(2, 1);
  ObjectRef set = create_report_object(u"brenmoor254.ReportParameterSet");
  call(set, u"LoadReportParameters", int16_t{2}, int16_t{1}, u"jsmith");
  call(set, u"SaveReportParameters");
  call(set, u"SaveReportParameters");
  EXPECT_EQ(get(item(set, u"Item", int16_t{1}), u"ParameterRef").as_int16(), 0) << "the object keeps reference 0";
  EXPECT_EQ(rows(u"SELECT ReportParameter_REF, ParameterValue, ParameterContextRef FROM ReportParameter ORDER BY 1"),
            (std::vector<std::vector<std::u16string>>{{u"1", u"d1", u"jsmith"}, {u"2", u"d1", u"jsmith"}}));
  EXPECT_EQ(rows(u"SELECT ReportPageInstance_Ref, ReportParameterDefinition_REF, ReportParameter_REF, UserContext "
                 u"FROM ReportPageInstanceParameter"),
            (std::vector<std::vector<std::u16string>>{{u"2", u"1", u"2", u"jsmith"}}))
      << "the cross-reference follows the latest insert";
}

TEST_F(ReportPersistenceTest, AddParameterPassesThePublicFlagOnAndReplacesByDefinition) {
  add_report(1);
  add_definition(4, 1, u"pRegion", u"Region", u"North", 3, 1, u"Which region?");
  ObjectRef set = create_report_object(u"brenmoor254.ReportParameterSet");
  call(set, u"AddParameter", int16_t{4}, true, u"Region", u"South", u"Prompt", int32_t{3}, int16_t{0}, true);
  call(set, u"AddParameter", int16_t{4}, false, u"Region", u"West", u"Prompt", int32_t{3});
  ASSERT_EQ(get(set, u"ParameterCount").as_int16(), 1);
  ObjectRef p = item(set, u"Item", u"4");
  EXPECT_EQ(get(p, u"ParameterValue").as_string(), u"West");
  EXPECT_FALSE(get(p, u"ParameterPublic").as_bool());
  EXPECT_EQ(get(p, u"ParameterDefPrompt").as_string(), u"Which region?");
  EXPECT_EQ(get(p, u"ParameterDefDefaultValue").as_string(), u"North");

  call(set, u"AddParameter", int16_t{4}, false, u"Region", u"East", u"Prompt", int32_t{3}, int16_t{0}, true);
  EXPECT_TRUE(get(item(set, u"Item", u"4"), u"ParameterPublic").as_bool()) << "the page's flag is kept";
  EXPECT_EQ(frame::context().report_connection, nullptr);
}

TEST_F(ReportPersistenceTest, LoadReportWithoutAPropertiesRowLeavesTheReportReset) {
  add_report(1);
  add_page_instance(1, 1);
  ObjectRef r = load_report(1);
  EXPECT_EQ(error_number([&] { call(r, u"LoadReport", int16_t{42}); }), NoCurrentRecord);
  EXPECT_EQ(get(r, u"Report_REF").as_int16(), 42);
  EXPECT_EQ(get(r, u"ReportStatus").as_long(), 99);
  EXPECT_EQ(get(r, u"PageInstanceCount").as_int16(), 0);
  EXPECT_EQ(get(r, u"OriginalParameterCount").as_int16(), 0);
  EXPECT_EQ(error_number([&] { call(r, u"CurrentPageInstance"); }), InvalidCall);
}

TEST_F(ReportPersistenceTest, BadRowsFailWithTheUsualNumbers) {
  struct Case {
    const char* what;
    std::u16string seed;
    int32_t error;
  };
  const Case cases[] = {
      {"null text column", u"UPDATE Report SET ReportFileNameOld = NULL", InvalidUseOfNull},
      {"page instance reference past 16 bits",
       u"INSERT INTO ReportPageInstance (ReportPageInstance_Ref, Report_REF, PageName, PageReport_REF) "
       u"VALUES (40000, 1, 'x', 1)",
       Overflow},
      {"saved value of an unknown definition",
       u"INSERT INTO ReportPageInstance (ReportPageInstance_Ref, Report_REF, PageName, PageReport_REF) VALUES (2, 1, 'x', 1);"
       u"INSERT INTO ReportParameter (ReportParameter_REF, ParameterName, ParameterValue, ParameterPrompt, "
       u"ParameterUserDefined, ParameterValueType, ParameterPublic) VALUES (1, 'n', 'v', 'p', 0, 3, 0);"
       u"INSERT INTO ReportPageInstanceParameter VALUES (2, 99, 1, 'admin')",
       NoCurrentRecord},
      {"the same page instance twice",
       u"INSERT INTO ReportPageInstance (ReportPageInstance_Ref, Report_REF, PageName, PageReport_REF) VALUES (2, 1, 'x', 1);"
       u"UPDATE sys_procedures SET body = 'SELECT 2 AS ReportPageInstance_Ref UNION ALL SELECT 2' "
       u"WHERE name = 'usp_getReportPageInstsRefFromReportRef'",
       KeyInUse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec(u"DELETE FROM Report; DELETE FROM ReportPageInstance; DELETE FROM ReportParameter; "
         u"DELETE FROM ReportPageInstanceParameter");
    add_report(1);
    exec(c.seed);
    ObjectRef r = new_report();
    EXPECT_EQ(error_number([&] { call(r, u"LoadReport", int16_t{1}); }), c.error);
  }
}

TEST_F(ReportPersistenceTest, TheSameDefinitionTwiceFailsWithKeyInUse) {
  add_report(1);
  exec(u"UPDATE sys_procedures SET body = 'SELECT 4 AS ReportParameterDefinition_REF, 1 AS Report_REF, "
       u"''p'' AS ParameterPassName, ''n'' AS ParameterName, ''d'' AS ParameterDefaultValue, "
       u"3 AS ParameterValueType, 1 AS ParameterOrder, ''q'' AS ParameterPrompt "
       u"UNION ALL SELECT 4, 1, ''p'', ''n'', ''d'', 3, 2, ''q''' "
       u"WHERE name = 'usp_getReportDefParamPropsFromReportRef'");
  ObjectRef r = new_report();
  EXPECT_EQ(error_number([&] { call(r, u"LoadReport", int16_t{1}); }), KeyInUse);
  EXPECT_EQ(get(r, u"OriginalParameterCount").as_int16(), 1) << "the first is kept";
}

TEST_F(ReportPersistenceTest, ANullHighestPageReportNumberFails) {
  add_report(1);
  exec(u"UPDATE sys_procedures SET body = 'SELECT NULL AS maxPageReport_Ref' "
       u"WHERE name = 'usp_getnextPageInstanceRefFromReportRef'");
  ObjectRef r = new_report();
  EXPECT_EQ(error_number([&] { call(r, u"CreateNewPageInstance", int16_t{1}, u"x.asp"); }), InvalidUseOfNull);
  EXPECT_EQ(scalar(u"SELECT count(*) FROM ReportPageInstance"), u"0");
}

// A definition without a default value loads; the null stays in the parameter's value, whose
// reading fails, and so does saving it or rendering it.
TEST_F(ReportPersistenceTest, ANullDefaultValueLoadsButFailsWhenTheValueIsRead) {
  add_report(1);
  add_definition(1, 1, u"p1", u"One", u"", 3, 1);
  add_definition(2, 1, u"p2", u"Two", u"d2", 3, 2);
  exec(u"UPDATE ReportParameterDefinition SET ParameterDefaultValue = NULL WHERE ReportParameterDefinition_REF = 1");
  add_page_instance(1, 1);

  ObjectRef r = load_report(1);
  EXPECT_EQ(get(item(r, u"OriginalParameterItem", u"1"), u"ParameterDefaultValue").as_string(), u"");
  ObjectRef instance = item(r, u"PageInstanceItem", int16_t{1});
  ObjectRef set = parameter_set(instance);
  ASSERT_EQ(get(set, u"ParameterCount").as_int16(), 2);
  ObjectRef p = item(set, u"Item", u"1");
  EXPECT_EQ(get(p, u"ParameterDefDefaultValue").as_string(), u"");
  EXPECT_EQ(get(p, u"ParameterDefPassName").as_string(), u"p1");
  EXPECT_EQ(error_number([&] { get(p, u"ParameterValue"); }), InvalidUseOfNull);
  EXPECT_EQ(error_number([&] { call(instance, u"SavePageInstance"); }), InvalidUseOfNull);
  EXPECT_EQ(scalar(u"SELECT count(*) FROM ReportParameter"), u"0") << "the failing value comes first";

  call(r, u"SetupReportToRender", int16_t{1}, int16_t{1});
  EXPECT_EQ(error_number([&] { call(r, u"ReportRenderURL", u"key"); }), InvalidUseOfNull);

  // A page that gives the value a text can save and render it.
  instance = item(r, u"PageInstanceItem", int16_t{1});
  put(item(parameter_set(instance), u"Item", u"1"), u"ParameterValue", u"given");
  EXPECT_TRUE(text::contains(text_of(call(r, u"ReportRenderURL", u"key")), u"p1=given&"));
}

TEST_F(ReportPersistenceTest, ANullSavedValueLoadsButFailsWhenReadOrSaved) {
  add_report(1);
  add_definition(1, 1, u"p1", u"One", u"d1", 3, 1);
  add_page_instance(1, 1);
  add_saved_value(1, 1, 1, u"One", u"NULL");
  ObjectRef r = load_report(1);
  ObjectRef instance = item(r, u"PageInstanceItem", int16_t{1});
  ObjectRef p = item(parameter_set(instance), u"Item", int16_t{1});
  EXPECT_EQ(error_number([&] { get(p, u"ParameterValue"); }), InvalidUseOfNull);
  EXPECT_EQ(error_number([&] { call(instance, u"SavePageInstance"); }), InvalidUseOfNull);
}

TEST_F(ReportPersistenceTest, NextPageReportNumberPastSixteenBitsOverflows) {
  add_report(1);
  add_page_instance(1, 1, 32767);
  ObjectRef r = new_report();
  EXPECT_EQ(error_number([&] { call(r, u"CreateNewPageInstance", int16_t{1}, u"x.asp"); }), Overflow);
  EXPECT_EQ(scalar(u"SELECT count(*) FROM ReportPageInstance"), u"1");
}

}  // namespace
}  // namespace brenmoor254::testing

namespace brenmoor254::testing {
namespace {

TEST_F(ReportPersistenceTest, UsesTheConnectionStringAnAddressObjectSetOnTheThread) {
  add_report(1, u"Set elsewhere");
  frame::context().connection_string.clear();
  ObjectRef a = create(u"brenmoor254.address");
  call(a, u"Connection", connection_string_);
  ObjectRef r = new_report();
  call(r, u"LoadReport", int16_t{1}, u"jsmith", u"");
  EXPECT_EQ(get(r, u"ReportName").as_string(), u"Set elsewhere");
}

}  // namespace
}  // namespace brenmoor254::testing

namespace brenmoor254::testing {
namespace {

using Rows = std::vector<std::vector<std::u16string>>;

// SaveReport walks its page instances: each is updated with its name, number, status and user
// context, and each saved value with all eight of its values; nothing new is inserted.
TEST_F(ReportPersistenceTest, SaveReportUpdatesEveryPageInstanceAndItsSavedValues) {
  add_report(1);
  add_definition(1, 1, u"p1", u"One", u"d1", 3, 1);
  add_page_instance(3, 1, 1, u"a.asp");
  add_page_instance(4, 1, 2, u"b.asp");
  add_saved_value(10, 3, 1, u"One", u"'v3'");
  add_saved_value(11, 4, 1, u"One", u"'v4'");

  ObjectRef r = load_report(1, u"d'Arcy");
  ObjectRef first = item(r, u"PageInstanceItem", u"3"), second = item(r, u"PageInstanceItem", u"4");
  put(second, u"PageName", u"O'Brien.asp");
  put(second, u"PageReportRef", int16_t{7});
  put(second, u"PageReportStatus", int32_t{2});
  ObjectRef p = item(parameter_set(first), u"Item", u"1");
  put(p, u"ParameterName", u"Renamed");
  put(p, u"ParameterValue", u" it's ");
  put(p, u"ParameterPrompt", u"New prompt");
  put(p, u"ParameterUserDefined", true);
  put(p, u"ParameterDataType", int32_t{6});
  put(p, u"ParameterPublic", true);
  call(r, u"SaveReport");

  EXPECT_EQ(rows(u"SELECT ReportPageInstance_Ref, PageName, PageReport_REF, PageReportStatus, ContextUser "
                 u"FROM ReportPageInstance ORDER BY 1"),
            (Rows{{u"3", u"a.asp", u"1", u"1", u"d''Arcy"}, {u"4", u"O''Brien.asp", u"7", u"2", u"d''Arcy"}}));
  EXPECT_EQ(rows(u"SELECT ReportParameter_REF, ParameterName, ParameterValue, ParameterPrompt, ParameterUserDefined, "
                 u"ParameterValueType, ParameterContextRef, ParameterPublic FROM ReportParameter ORDER BY 1"),
            (Rows{{u"10", u"Renamed", u"it''s", u"New prompt", u"True", u"6", u"d''Arcy", u"True"},
                  {u"11", u"One", u"v4", u"Saved prompt", u"False", u"3", u"d''Arcy", u"False"}}));
  EXPECT_EQ(rows(u"SELECT ReportPageInstance_Ref, ReportParameterDefinition_REF, ReportParameter_REF, UserContext "
                 u"FROM ReportPageInstanceParameter ORDER BY 1"),
            (Rows{{u"3", u"1", u"10", u"d''Arcy"}, {u"4", u"1", u"11", u"d''Arcy"}}));
}

// A saved value whose definition is gone stops the loading: the values added before it stay in the
// set, and the report connection stays in its slot until the next loading call replaces it.
TEST_F(ReportPersistenceTest, AFailedParameterLoadKeepsWhatItAddedAndItsConnectionUntilTheNextCall) {
  add_report(1);
  add_definition(1, 1, u"p1", u"One", u"d1", 3, 1);
  add_definition(2, 1, u"p2", u"Two", u"d2", 3, 2);
  add_page_instance(2, 1);
  add_saved_value(5, 2, 99, u"Gone", u"'v'");

  ObjectRef set = create_report_object(u"brenmoor254.ReportParameterSet");
  EXPECT_EQ(error_number([&] { call(set, u"LoadReportParameters", int16_t{2}, int16_t{1}, u"jsmith"); }),
            NoCurrentRecord);
  ASSERT_EQ(get(set, u"ParameterCount").as_int16(), 2);
  EXPECT_EQ(get(item(set, u"Item", int16_t{2}), u"ParameterValue").as_string(), u"d2");
  EXPECT_NE(frame::context().report_connection, nullptr);

  // privAddParameter works on the connection left in the slot.
  call(set, u"privAddParameter", int16_t{1}, false, u"One", u"page value", u"Prompt", int32_t{3});
  EXPECT_EQ(get(item(set, u"Item", int16_t{2}), u"ParameterValue").as_string(), u"page value");
  call(set, u"AddParameter", int16_t{2}, false, u"Two", u"added", u"Prompt", int32_t{3});
  EXPECT_EQ(frame::context().report_connection, nullptr);
  EXPECT_EQ(get(item(set, u"Item", u"2"), u"ParameterUserContext").as_string(), u"jsmith");
}

// A set that was never loaded saves its values with page instance 0 and an empty user context.
TEST_F(ReportPersistenceTest, ANeverLoadedSetSavesAgainstPageInstanceZero) {
  add_report(1);
  add_definition(4, 1, u"p4", u"Four", u"d4", 3, 1);
  ObjectRef set = create_report_object(u"brenmoor254.ReportParameterSet");
  call(set, u"AddParameter", int16_t{4}, false, u"Four", u"given", u"Prompt", int32_t{3});
  call(set, u"SaveReportParameters");
  EXPECT_EQ(rows(u"SELECT ReportPageInstance_Ref, ReportParameterDefinition_REF, ReportParameter_REF "
                 u"FROM ReportPageInstanceParameter"),
            (Rows{{u"0", u"4", u"1"}}));
  EXPECT_EQ(scalar(u"SELECT ParameterValue FROM ReportParameter WHERE ReportParameter_REF = 1"), u"given");
}

}  // namespace
}  // namespace brenmoor254::testing
