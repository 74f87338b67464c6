#pragma once
// A fresh database with the lookups the contact records use, an address object created as a page
// creates it, and helpers for calls whose arguments are read back after the call.
#include <sqlite3.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace brenmoor254::testing {

// Lookup keys seeded by ContactsTest.
inline constexpr int32_t kUK = 10, kFrance = 11;
inline constexpr int32_t kTel = 20, kFax = 21, kMobile = 22, kFax2 = 23;

class ContactsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    exec(u"INSERT INTO lookup_type (lookup_type_ref, lookup_type_code) VALUES (1, 'CTRY')");
    exec(u"INSERT INTO lookup_type (lookup_type_ref, lookup_type_code) VALUES (2, 'TELT')");
    exec(
        u"INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES (10, 1, 'UK', "
        u"'United Kingdom')");
    exec(
        u"INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES (11, 1, 'FR', "
        u"'France')");
    exec(
        u"INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES (20, 2, 'TEL', "
        u"'Telephone')");
    exec(
        u"INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES (21, 2, 'FAX', "
        u"'Fax')");
    exec(
        u"INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES (22, 2, 'MOB', "
        u"'Mobile')");
    exec(
        u"INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES (23, 2, "
        u"'FAX2', 'Fax 2')");
    a = create(u"brenmoor254.address");
  }

  std::u16string last_sql() { return automation::to_string(get(a, u"LastSql")); }
  std::u16string last_error() { return automation::to_string(get(a, u"LastError")); }

  void setting(const std::u16string& key, const std::u16string& value) {
    exec(u"INSERT INTO web_config (global_config, setting) VALUES ('" + key + u"', '" + value + u"')");
  }

  // SQL run on the database file directly, past the component's client: for sabotage (triggers,
  // dropped tables) that the tests use to make one statement of a method fail.
  void raw(const std::string& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db_path_.c_str(), &h), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(h);
    ASSERT_EQ(rc, SQLITE_OK) << msg;
  }

  // Calls a member with the arguments given, which are read back afterwards from args.
  Variant run(std::u16string_view member, std::vector<Variant>& args) { return call(a, member, args); }

  ObjectRef a;
};

inline std::vector<Variant> args(std::initializer_list<Variant> values) { return std::vector<Variant>(values); }
inline Variant missing() { return Variant::missing(); }
inline std::u16string str(const Variant& v) { return automation::to_string(v); }
inline bool ends_with(std::u16string_view s, std::u16string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace brenmoor254::testing
