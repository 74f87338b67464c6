// dedupe through the dispatch interface: the query texts it builds and the searches it runs on a
// fresh database.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dedupe/dedupe.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

using automation::errnum::DbConnection;
using automation::errnum::DbStatement;
using automation::errnum::InvalidCall;
using automation::errnum::KeyInUse;
using automation::errnum::SubscriptOutOfRange;

// The page's object (the lead's class list registers brenmoor254.dedupe).
ObjectRef new_dedupe() { return create(u"brenmoor254.dedupe"); }

const std::u16string kSelect = u"SELECT member_ref,member.individual_ref FROM member";

class DedupeTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    exec(u"INSERT INTO individual (individual_ref, forenames, surname) VALUES "
         u"(1, 'Anne', 'Smith'), (2, 'John', 'Smith'), (3, 'Sean', 'O''Brien')");
    exec(u"INSERT INTO organisation (organisation_ref, company_name) VALUES (1, 'Brenmoor Surveying Ltd')");
    exec(u"INSERT INTO member (member_ref, individual_ref, organisation_ref) VALUES (7, 1, NULL), (8, 2, NULL), "
         u"(9, 3, NULL), (12, NULL, 1)");
    exec(u"INSERT INTO location (location_ref, town, postcode) VALUES (1, 'Leeds', 'LS1 1AA'), (2, 'York', 'YO1 7HH')");
    exec(u"INSERT INTO individual_loc (ind_loc_ref, individual_ref, location_ref) VALUES (1, 1, 1), (2, 2, 2), (3, 3, 1)");
    exec(u"INSERT INTO organisation_loc (org_loc_ref, organisation_ref, location_ref) VALUES (1, 1, 2)");
    exec(u"INSERT INTO lookup (lookup_ref, lookup_code) VALUES (20, 'EML'), (21, 'WWW')");
    exec(u"INSERT INTO email (email_ref, individual_ref, email_address, type) VALUES "
         u"(1, 1, 'anne@example.org', 20), (2, 2, 'www.smith.example', 21)");
    dd_ = new_dedupe();
    put(dd_, u"DNSConnectionString", Variant(connection_string_));
  }

  ObjectRef with(std::vector<std::pair<std::u16string, std::u16string>> keys) {
    ObjectRef d = new_dedupe();
    put(d, u"DNSConnectionString", Variant(connection_string_));
    for (auto& [k, v] : keys) call(d, u"addColumns", k, v);
    return d;
  }
  std::u16string sql_of(const ObjectRef& d) { return automation::to_string(get(d, u"SearchSQL")); }
  std::u16string search(const ObjectRef& d) {
    Variant r = call(d, u"search");
    EXPECT_TRUE(r.is_string());
    return automation::to_string(r);
  }

  ObjectRef dd_;
};

TEST_F(DedupeTest, QueryTexts) {
  struct Case {
    std::vector<std::pair<std::u16string, std::u16string>> keys;
    std::u16string sql;
  };
  const std::vector<Case> cases = {
      {{}, kSelect + u" WHERE 1=1 "},
      {{{u"member.individual_ref", u"123"}}, kSelect + u" WHERE 1=1  AND member.individual_ref = 123"},
      {{{u"member.individual_ref", u""}}, kSelect + u" WHERE 1=1  AND member.individual_ref = NULL"},
      {{{u"individual.surname", u""}}, kSelect + u" INNER JOIN individual a0 ON a0.individual_ref = member.individual_ref"
                                                 u" WHERE 1=1  AND a0.surname = ''"},
      {{{u"individual.surname", u"O'Brien"}},
       kSelect + u" INNER JOIN individual a0 ON a0.individual_ref = member.individual_ref WHERE 1=1  AND a0.surname = "
                 u"'O''Brien'"},
      {{{u"Individual.Surname", u"Smith"}},
       kSelect + u" INNER JOIN individual a0 ON a0.individual_ref = member.individual_ref WHERE 1=1  AND a0.surname = "
                 u"'Smith'"},
      {{{u"individual.surname", u"Smith"}, {u"individual.forenames", u"Anne"}, {u"location.postcode", u"LS1 1AA"}},
       kSelect + u" INNER JOIN individual a0 ON a0.individual_ref = member.individual_ref"
                 u" INNER JOIN individual_loc a3 ON a3.individual_ref = member.individual_ref"
                 u" INNER JOIN location a4 ON a4.location_ref = a3.location_ref"
                 u" WHERE 1=1  AND a0.surname = 'Smith' AND a0.forenames = 'Anne' AND a4.postcode = 'LS1 1AA'"},
      {{{u"email.email_address", u"anne@example.org"}, {u"individual.surname", u"Smith"}},
       kSelect + u" INNER JOIN email a0 ON a0.individual_ref = member.individual_ref"
                 u" INNER JOIN lookup e ON e.lookup_ref = a0.type AND e.lookup_code not like 'WWW%'"
                 u" INNER JOIN individual a1 ON a1.individual_ref = member.individual_ref"
                 u" WHERE 1=1  AND a0.email_address = 'anne@example.org' AND a1.surname = 'Smith'"},
      {{{u"organisation.company_name", u"Brenmoor Surveying Ltd"}, {u"location.town", u"York"}},
       kSelect + u" INNER JOIN organisation a0 ON a0.organisation_ref = member.organisation_ref"
                 u" INNER JOIN organisation_loc a2 ON a2.organisation_ref = member.organisation_ref"
                 u" INNER JOIN location a3 ON a3.location_ref = a2.location_ref"
                 u" WHERE 1=1  AND a0.company_name = 'Brenmoor Surveying Ltd' AND a3.town = 'York'"},
      // A link table the page names itself keeps its place; location follows the key order.
      {{{u"location.town", u"Leeds"}, {u"individual_loc.type", u"30"}, {u"individual.surname", u"Smith"}},
       kSelect + u" INNER JOIN location a0 ON a0.location_ref = a1.location_ref"
                 u" INNER JOIN individual_loc a1 ON a1.individual_ref = member.individual_ref"
                 u" INNER JOIN individual a2 ON a2.individual_ref = member.individual_ref"
                 u" WHERE 1=1  AND a0.town = 'Leeds' AND a1.type = 30 AND a2.surname = 'Smith'"},
      // With both owners named, the location is reached through the individual's link table.
      {{{u"organisation.company_name", u"X"}, {u"individual.surname", u"Smith"}, {u"location.town", u"York"}},
       kSelect + u" INNER JOIN organisation a0 ON a0.organisation_ref = member.organisation_ref"
                 u" INNER JOIN individual a1 ON a1.individual_ref = member.individual_ref"
                 u" INNER JOIN individual_loc a3 ON a3.individual_ref = member.individual_ref"
                 u" INNER JOIN location a4 ON a4.location_ref = a3.location_ref"
                 u" WHERE 1=1  AND a0.company_name = 'X' AND a1.surname = 'Smith' AND a4.town = 'York'"},
      // Both link tables named: one location join for each, the organisation's first.
      {{{u"individual_loc.type", u"30"}, {u"organisation_loc.type", u"40"}, {u"location.town", u"Leeds"}},
       kSelect + u" INNER JOIN individual_loc a0 ON a0.individual_ref = member.individual_ref"
                 u" INNER JOIN organisation_loc a1 ON a1.organisation_ref = member.organisation_ref"
                 u" INNER JOIN location a2 ON a2.location_ref = a1.location_ref"
                 u" INNER JOIN location a2 ON a2.location_ref = a0.location_ref"
                 u" WHERE 1=1  AND a0.type = 30 AND a1.type = 40 AND a2.town = 'Leeds'"},
      // The second key of one table keeps the first key's alias; a later table takes its own position.
      {{{u"individual.surname", u"Smith"}, {u"individual.forenames", u"Anne"}, {u"organisation.company_name", u"X"}},
       kSelect + u" INNER JOIN individual a0 ON a0.individual_ref = member.individual_ref"
                 u" INNER JOIN organisation a2 ON a2.organisation_ref = member.organisation_ref"
                 u" WHERE 1=1  AND a0.surname = 'Smith' AND a0.forenames = 'Anne' AND a2.company_name = 'X'"},
      // Numbers for numeric columns; other texts become character literals.
      {{{u"contact.rank", u"-2"}, {u"location.region1", u"+3"}, {u"ind_programme.value", u"1.5"},
        {u"location.region2", u"1.2.3"}, {u"member.organisation_ref", u"1 OR 1=1"}, {u"contact.valid_from", u"2020-01-06"}},
       kSelect + u" WHERE 1=1  AND a0.rank = -2 AND a1.region1 = +3 AND a2.value = 1.5 AND a1.region2 = '1.2.3'"
                 u" AND member.organisation_ref = '1 OR 1=1' AND a0.valid_from = '2020-01-06'"},
      // A column the catalogue does not list, and a table the builder cannot join: as built.
      {{{u"individual.shoe_size", u"9"}, {u"telephone.number", u"500600"}},
       kSelect + u" INNER JOIN individual a0 ON a0.individual_ref = member.individual_ref"
                 u" WHERE 1=1  AND a0.shoe_size =  AND a1.number = '500600'"},
  };
  for (const auto& c : cases) {
    ObjectRef d = with(c.keys);
    EXPECT_EQ(sql_of(d), c.sql);
    EXPECT_EQ(sql_of(d), c.sql);  // rebuilt the same each time
  }
}

TEST_F(DedupeTest, ATypeTheQuotingTableLacksLeavesTheConditionWithoutAValue) {
  exec(u"CREATE TABLE member_extra (member_ref int, token uniqueidentifier)");
  ASSERT_EQ(scalar(u"SELECT data_type FROM information_schema.columns WHERE table_name = 'member_extra' AND "
                   u"column_name = 'token'"),
            u"uniqueidentifier");
  ObjectRef d = with({{u"member_extra.token", u"x"}});
  EXPECT_EQ(sql_of(d), kSelect + u" WHERE 1=1  AND a0.token = ");
  EXPECT_EQ(error_number([&] { call(d, u"search"); }), DbStatement);
}

TEST_F(DedupeTest, KeysAreStoredInLowerCaseAndMayNotRepeat) {
  call(dd_, u"addColumns", u"Individual.Surname", u"Smith");
  EXPECT_EQ(error_number([&] { call(dd_, u"addColumns", u"individual.surname", u"Jones"); }), KeyInUse);
  EXPECT_EQ(error_number([&] { call(dd_, u"addColumns", u"INDIVIDUAL.SURNAME", u"Jones"); }), KeyInUse);
  EXPECT_EQ(search(dd_), u"-1");
}

TEST_F(DedupeTest, AKeyWithoutAColumnFailsWithNine) {
  call(dd_, u"addColumns", u"surname", u"Smith");
  EXPECT_EQ(error_number([&] { get(dd_, u"SearchSQL"); }), SubscriptOutOfRange);
  EXPECT_EQ(error_number([&] { call(dd_, u"search"); }), SubscriptOutOfRange);
}

TEST_F(DedupeTest, AColumnThatIsNoPlainNameFailsBeforeAnySqlIsSent) {
  const std::vector<std::u16string> columns = {
      u"surname = 'x' OR 1=1 --", u"surname;DROP TABLE member", u"", u"1surname", u"sur name", u"[surname]", u"surname'"};
  for (const auto& column : columns) {
    ObjectRef d = new_dedupe();
    // Nothing may reach this database: a lookup would fail to connect, not with 5.
    put(d, u"DNSConnectionString", Variant(u"Driver=SQLite;Database=/nonexistent/none.db"));
    call(d, u"addColumns", u"individual.forenames", u"Anne");
    call(d, u"addColumns", u"individual." + column, u"Smith");
    EXPECT_EQ(error_number([&] { get(d, u"SearchSQL"); }), InvalidCall) << u8(column);
    EXPECT_EQ(error_number([&] { call(d, u"search"); }), DbConnection) << u8(column);  // the search connects first
  }
  // Underscores and digits after the first character are plain.
  ObjectRef d = with({{u"member.organisation_ref", u"1"}, {u"location.region2", u"2"}, {u"_x1.y_2", u"3"}});
  EXPECT_EQ(sql_of(d), kSelect + u" WHERE 1=1  AND member.organisation_ref = 1 AND a1.region2 = 2 AND a2.y_2 = ");
  EXPECT_EQ(scalar(u"SELECT count(*) FROM member"), u"4");
}

TEST_F(DedupeTest, CatalogueNamesAreQuoted) {
  // A table name cannot end the catalogue query's text: it is a quoted value there.
  ObjectRef d = with({{u"individual' OR table_name = 'member.individual_ref", u"5"}});
  EXPECT_EQ(sql_of(d), kSelect + u" WHERE 1=1  AND a0.individual_ref = ");
}

TEST_F(DedupeTest, SearchAnswersNoneOneOrSeveral) {
  struct Case {
    std::vector<std::pair<std::u16string, std::u16string>> keys;
    std::u16string answer;
  };
  const std::vector<Case> cases = {
      {{{u"individual.surname", u"Nobody"}}, u"0"},
      {{{u"individual.surname", u"o'brien"}}, u"9"},  // the database ignores letter case
      {{{u"individual.surname", u"Smith"}}, u"-1"},
      {{{u"individual.surname", u"Smith"}, {u"individual.forenames", u"John"}}, u"8"},
      {{{u"individual.surname", u"Smith"}, {u"location.postcode", u"LS1 1AA"}}, u"7"},
      {{{u"email.email_address", u"anne@example.org"}, {u"individual.surname", u"Smith"}}, u"7"},
      {{{u"email.email_address", u"www.smith.example"}}, u"0"},  // web addresses are left out
      {{{u"organisation.company_name", u"Brenmoor Surveying Ltd"}, {u"location.town", u"York"}}, u"12"},
      {{{u"organisation.company_name", u"Brenmoor Surveying Ltd"}, {u"location.town", u"Leeds"}}, u"0"},
      {{{u"member.individual_ref", u"3"}}, u"9"},
      {{{u"member.organisation_ref", u""}}, u"0"},  // "= NULL" is never true
  };
  for (const auto& c : cases) {
    ObjectRef d = with(c.keys);
    EXPECT_EQ(search(d), c.answer) << u8(sql_of(d));
  }
}

TEST_F(DedupeTest, QueriesSQLServerRejectsFailTheSearch) {
  EXPECT_EQ(error_number([&] { call(with({{u"individual.shoe_size", u"9"}}), u"search"); }), DbStatement);
  EXPECT_EQ(error_number([&] { call(with({{u"telephone.number", u"500600"}}), u"search"); }), DbStatement);
  EXPECT_EQ(error_number([&] { call(with({{u"location.town", u"Leeds"}}), u"search"); }), DbStatement);
}

TEST_F(DedupeTest, EveryBuildSetsTheThreadsConnectionString) {
  frame::context().connection_string = u"Driver=SQLite;Database=/nonexistent/other.db";
  ObjectRef d = with({{u"individual.surname", u"Smith"}});
  sql_of(d);
  EXPECT_EQ(frame::context().connection_string, connection_string_);

  put(d, u"DNSConnectionString", Variant(u""));
  EXPECT_EQ(error_number([&] { get(d, u"SearchSQL"); }), DbConnection);
  EXPECT_EQ(frame::context().connection_string, u"");
  EXPECT_EQ(error_number([&] { call(d, u"search"); }), DbConnection);
  EXPECT_EQ(automation::to_string(get(d, u"DNSConnectionString")), u"");
}

}  // namespace
}  // namespace brenmoor254::testing
