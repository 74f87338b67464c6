#pragma once
// Fixture of the form-fragment tests: a fresh database, an address object set up as a page sets it
// (text id 1), settings and labels seeded either in the database or, for the cached runs, only in
// the page's cache dictionaries, and calls by parameter name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"

namespace brenmoor254::testing {

// "\n" of a readable literal as the CR LF line ends of the fragments.
inline std::u16string crlf(std::u16string_view s) { return text::replace_all(s, u"\n", u"\r\n"); }

// A call through the dispatch interface whose arguments are given by parameter name; the others
// are left out, as a page leaves out optional arguments.
class NamedCall {
 public:
  NamedCall(ObjectRef obj, std::u16string member) : obj_(std::move(obj)), member_(std::move(member)) {
    const automation::Member* m = obj_->class_info().find(member_, automation::MemberKind::Method);
    if (m == nullptr) return;
    for (const auto& p : m->params) names_.emplace_back(p.name);
    args_.assign(names_.size(), Variant::missing());
  }
  bool exists() const { return !names_.empty(); }
  NamedCall& with(std::u16string_view name, Variant value) {
    args_.at(index(name)) = std::move(value);
    return *this;
  }
  Variant run() { return obj_->invoke(member_, std::span<Variant>(args_.data(), args_.size())); }
  std::u16string text() { return automation::to_string(run()); }
  // An argument as it stands after the call.
  const Variant& arg(std::u16string_view name) const { return args_.at(index(name)); }
  const std::vector<std::u16string>& names() const { return names_; }
  const std::u16string& member() const { return member_; }

 private:
  std::size_t index(std::u16string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (text::iequals(names_[i], name)) return i;
    ADD_FAILURE() << "no parameter " << u8(name) << " of " << u8(member_);
    return names_.size();  // at() then throws
  }
  ObjectRef obj_;
  std::u16string member_;
  std::vector<std::u16string> names_;
  std::vector<Variant> args_;
};

class FormsTest : public DatabaseTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    a = create(u"brenmoor254.address");
    call(a, u"TextID", 1);
    if (cached()) {
      settings_ = create(u"HalvaneDCT.Dictionary");
      labels_ = create(u"HalvaneDCT.Dictionary");
      // An entry of no meaning, so that both caches count as loaded from the start.
      call(settings_, u"Add", u"siteName", u"test");
      call(labels_, u"Add", u"GeneralUnused1", u"unused");
      call(a, u"appDictWebConfig", settings_);
      call(a, u"appDictShowText", labels_);
    }
  }

  bool cached() const { return GetParam(); }

  void setting(const std::u16string& key, const std::u16string& value) {
    if (cached())
      call(settings_, u"Add", key, value);
    else
      exec(u"INSERT INTO web_config (global_config, setting) VALUES ('" + key + u"', '" + value + u"')");
  }
  void label(const std::u16string& area, const std::u16string& key, const std::u16string& value) {
    if (cached())
      call(labels_, u"Add", area + key + u"1", value);
    else
      exec(u"INSERT INTO web_text (web_text_area, web_text_label, text_id, web_text) VALUES ('" + area + u"', '" + key +
           u"', 1, '" + text::replace_all(value, u"'", u"''") + u"')");
  }

  // Lookup lists: countries ("CTRY", type 1), location types (2), telephone types ("TELT", 3),
  // e-mail types (4) and organisation types and statuses (5).
  void seed_lookups() {
    exec(u"INSERT INTO lookup_type (lookup_type_ref, lookup_type_code) VALUES (1, 'CTRY')");
    exec(u"INSERT INTO lookup_type (lookup_type_ref, lookup_type_code) VALUES (2, 'LOCT')");
    exec(u"INSERT INTO lookup_type (lookup_type_ref, lookup_type_code) VALUES (3, 'TELT')");
    exec(u"INSERT INTO lookup_type (lookup_type_ref, lookup_type_code) VALUES (4, 'EMLT')");
    exec(u"INSERT INTO lookup_type (lookup_type_ref, lookup_type_code) VALUES (5, 'ORGT')");
    lookup(10, 1, u"UK", u"United Kingdom");
    lookup(11, 1, u"FR", u"France");
    exec(
        u"INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc, valid_to) "
        u"VALUES (12, 1, 'AT', 'Atlantis', '2001-01-01 00:00:00')");
    lookup(20, 2, u"HOME", u"Home");
    lookup(21, 2, u"WORK", u"Work");
    lookup(30, 3, u"TEL", u"Telephone");
    lookup(31, 3, u"FAX", u"Fax");
    lookup(32, 3, u"MOB", u"Mobile");
    lookup(40, 4, u"EMAIL", u"E-mail");
    lookup(41, 4, u"WWW", u"Web site");
    lookup(42, 4, u"WWWB", u"Blog");
    lookup(50, 5, u"CHAR", u"Charity");
    lookup(51, 5, u"ACTIVE", u"Active");
  }
  void lookup(int ref, int type, const std::u16string& code, const std::u16string& desc) {
    exec(u"INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES (" +
         text::decimal(ref) + u", " + text::decimal(type) + u", '" + code + u"', '" + desc + u"')");
  }
  void telephone(int ref, int type, const std::u16string& std_code, const std::u16string& number,
                 const std::u16string& extension, const std::u16string& main) {
    auto q = [](const std::u16string& s) { return u"'" + text::replace_all(s, u"'", u"''") + u"'"; };
    exec(u"INSERT INTO telephone (telephone_ref, type, std_code, number, extension, main_number) VALUES (" +
         text::decimal(ref) + u", " + text::decimal(type) + u", " + q(std_code) + u", " + q(number) + u", " +
         q(extension) + u", " + q(main) + u")");
  }

  NamedCall named(std::u16string member) { return NamedCall(a, std::move(member)); }

  ObjectRef a;
  ObjectRef settings_, labels_;
};

inline std::string cache_name(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Cached" : "Database"; }

#define FORMS_TEST_SUITE(Suite) INSTANTIATE_TEST_SUITE_P(Caches, Suite, ::testing::Bool(), cache_name)

}  // namespace brenmoor254::testing
