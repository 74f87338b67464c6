// Every value a caller hands to a builder reaches the fragment encoded: markup, quotes, ampersands
// and control characters fed through each text argument of each builder come out as entities (or,
// for the finder's form-name prefix, as script-string escapes), never as they went in.
#include <map>
#include <set>

#include "forms_fixture.h"

namespace brenmoor254::testing {
namespace {

// The leading quote and angle bracket would end an attribute value and its tag if written raw, and
// the script element would then become markup. The rest covers the ampersand, the apostrophe, a
// control character, a tab and a line end.
const std::u16string kTail = u"\"><script>alert(1)</script>&<>'\x01\t\r\n";
// This is kTail after HTML encoding, so both must change together. The apostrophe is left alone,
// and the control characters become decimal entities, such as "&#9;" for the tab.
const std::u16string kEncodedTail = u"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;&lt;&gt;'&#1;&#9;&#13;&#10;";
// This is kTail as a script string: the apostrophe is escaped here and the ampersand is not, the
// reverse of the HTML form.
const std::u16string kScriptTail = u"\\\"\\x3E\\x3Cscript\\x3Ealert(1)\\x3C/script\\x3E&\\x3C\\x3E\\'\\x01\\x09\\r\\n";

// The hostile value of one argument, marked with its own number.
std::u16string payload(std::size_t n) { return u"Zq" + text::decimal(static_cast<int64_t>(n)) + u"!" + kTail; }

// Each test gives check() one builder, its ordinary arguments, the arguments to fill with payloads
// and those expected in the fragment. The payload number is the argument's position in the list,
// so a marker found in the output leads back to its argument.
class Injection : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    seed_lookups();
    // BuildAddress is expected to write sfPafPrefix, and this setting is in place for that before
    // the first call.
    setting(u"globalEnablePaf", u"True");
  }

  // The telephone layout setting, changed between runs (in the database: the cache holds no copy).
  void number_layout(const std::u16string& value) {
    // The old row is removed first, so that going from layout "0" to "1" leaves one row for the
    // key and not two.
    exec(u"DELETE FROM web_config WHERE global_config = 'globalTelNoDisp'");
    exec(u"INSERT INTO web_config (global_config, setting) VALUES ('globalTelNoDisp', '" + value + u"')");
  }

  // Runs the builder with every text argument in `hostile` set to its payload and the others as
  // given; then checks that the payload of every argument in `shown` appears, and that no payload
  // appears anywhere unencoded.
  void check(const std::u16string& member, const std::map<std::u16string, Variant>& plain,
             const std::vector<std::u16string>& hostile, const std::set<std::u16string>& shown) {
    NamedCall c = named(member);
    for (const auto& [name, value] : plain) c.with(name, value);
    // These are set after the plain arguments, so a name given in both keeps its payload.
    for (std::size_t i = 0; i < hostile.size(); ++i) c.with(hostile[i], payload(i));
    const std::u16string html = automation::to_text_or_empty(c.run());
    SCOPED_TRACE(u8(member));

    // These two searches cover the whole fragment, including text that comes from the database and
    // not from a hostile argument.
    EXPECT_FALSE(text::contains(html, u"<script>alert")) << u8(html);
    EXPECT_FALSE(text::contains(html, u"\x01"));
    for (std::size_t i = 0; i < hostile.size(); ++i) {
      // The "!" closes the number. Without it, a search for argument 1 would also find arguments
      // 10 to 15 of a list of sixteen.
      const std::u16string marker = u"Zq" + text::decimal(static_cast<int64_t>(i)) + u"!";
      std::size_t seen = 0;
      // All occurrences are visited, since a value may be written more than once and one raw copy
      // among encoded ones must still fail.
      for (std::size_t p = html.find(marker); p != std::u16string::npos; p = html.find(marker, p + 1)) {
        ++seen;
        const std::u16string_view rest = std::u16string_view(html).substr(p + marker.size());
        // The complete encoded tail must follow the marker, so a value that is cut short or
        // encoded twice fails as well as a raw one.
        EXPECT_TRUE(rest.starts_with(kEncodedTail) || rest.starts_with(kScriptTail))
            << u8(hostile[i]) << " written as " << u8(rest.substr(0, 60));
      }
      // `shown` works both ways: an argument outside it must not appear at all, even encoded. A
      // builder that starts to write another argument needs its test list changed too.
      if (shown.count(hostile[i]))
        EXPECT_GT(seen, 0u) << u8(hostile[i]) << " does not appear";
      else
        EXPECT_EQ(seen, 0u) << u8(hostile[i]) << " should not appear";
    }
  }
};
FORMS_TEST_SUITE(Injection);

TEST_P(Injection, AddressDropDownList) {
  check(u"AddressDropDownList", {{u"AddressTypes", u"20,21"}, {u"DefaultID", 20}}, {u"SelectID"}, {u"SelectID"});
  // The lookup filter takes part in the call but is not written, hence the empty set.
  check(u"AddressDropDownList", {{u"AddressTypes", u"20,21"}, {u"SelectID", u"LocType"}}, {u"ContainsLookupType"}, {});
}

TEST_P(Injection, BuildEmail) {
  // Both states are run because the editable and the locked e-mail are separate forms of output.
  for (bool locked : {false, true})
    check(u"BuildEmail", {{u"readOnly", locked}, {u"sfEmailType", 40}, {u"sfEmailTypeList", u"40,41"}},
          {u"sfEmail", u"sfContainsLookupType"}, {u"sfEmail"});
}

TEST_P(Injection, BuildTelephone) {
  // Numbers 1 to 3 mark the stored code, number and extension. The check that reads this row has a
  // single hostile argument, number 0, so the stored markers are not mistaken for it.
  telephone(5, 30, payload(1), payload(2), payload(3), u"Y");
  for (const std::u16string layout : {u"0", u"1"}) {
    number_layout(layout);
    for (bool turn_off : {false, true}) {
      check(u"BuildTelephone",
            {{u"TelephoneRef", 5},
             {u"AddType", 30},
             {u"sfEmailTypeList", u"30,31"},
             {u"mainTurnOffTickBoxOption", turn_off}},
            {u"HTMLNameDifferentiator"}, {u"HTMLNameDifferentiator"});
      // A new telephone uses ref 0, so the stored row stays out of it. That matters because IsMain
      // is number 1 here, the same number as the stored code, and must not appear.
      check(u"BuildTelephone",
            {{u"TelephoneRef", 0}, {u"IsNew", true}, {u"AddType", 30}, {u"mainTurnOffTickBoxOption", turn_off}},
            {u"HTMLNameDifferentiator", u"IsMain"}, {u"HTMLNameDifferentiator"});
    }
  }
  // The stored parts of the number are written encoded too.
  const std::u16string stored = to_string(named(u"BuildTelephone").with(u"TelephoneRef", 5).run());
  // The number field was stored as payload 2. This call runs under layout "1", the last one set by
  // the loop.
  EXPECT_TRUE(text::contains(stored, u"Zq2!" + kEncodedTail));
  EXPECT_FALSE(text::contains(stored, u"<script>alert"));
}

TEST_P(Injection, BuildAddress) {
  const std::vector<std::u16string> values{u"sfDisplayName", u"sfDifferentiator", u"sfAdd1",   u"sfAdd2",
                                           u"sfAdd3",        u"sfTown",           u"sfCounty", u"sfPostcode",
                                           u"sfCountry",     u"sfCountryRef",     u"sfMain",   u"sfEntityType",
                                           u"sfPafPrefix",   u"sfComments"};
  std::set<std::u16string> shown(values.begin(), values.end());
  shown.erase(u"sfCountryRef");  // compared, never written
  // In -1 all bits are set, so the two runs have no row mandatory and then each one. The details
  // mask is -1 in both.
  for (int mandatory : {0, -1})
    check(u"BuildAddress",
          {{u"detailsbitwise", -1},
           {u"mandatorybitwise", mandatory},
           {u"sfDefaultAddrssType", 20},
           {u"sfAddressTypeList", u"20,21"},
           {u"sfShowMain", false},
           {u"sfSysRef", 1},
           {u"sfLocRef", 2}},
          values, shown);
  // Rows not shown: the hidden fields.
  check(u"BuildAddress", {{u"detailsbitwise", 0}, {u"mandatorybitwise", 0}},
        {u"sfDisplayName", u"sfDifferentiator", u"sfAdd1", u"sfAdd2", u"sfAdd3", u"sfMain", u"sfEntityType"},
        {u"sfDisplayName", u"sfDifferentiator", u"sfAdd1", u"sfAdd2", u"sfAdd3", u"sfMain", u"sfEntityType"});
  // The main-location row shows no value.
  check(u"BuildAddress", {{u"detailsbitwise", 0}, {u"mandatorybitwise", 0}, {u"sfShowMain", true}}, {u"sfMain"}, {});
}

TEST_P(Injection, BuildUser) {
  const std::vector<std::u16string> values{
      u"sfTitle",  u"sfForename", u"sfSurname", u"sfDOB",      u"sfEmail",     u"sfTelSTD", u"sfTelNo",  u"sfTelExt",
      u"sfFaxSTD", u"sfFaxNo",    u"sfFaxExt",  u"sfNINumber", u"sSalutation", u"sHonours", u"sfGender", u"readOnly"};
  std::set<std::u16string> shown(values.begin(), values.end());
  // Gender is compared with M and F, so a payload matches neither and is not written.
  shown.erase(u"sfGender");
  // readOnly is checked against one accepted word and otherwise emptied, so its payload must not
  // reach the page.
  shown.erase(u"readOnly");
  for (const std::u16string layout : {u"0", u"1"}) {
    number_layout(layout);
    // With -1 each filled field is locked, and the same value goes to iAlternateROBitwise, where
    // the filled forename lets the Honours lock apply. The 0 run covers the open fields.
    for (int read_only : {0, -1})
      check(u"BuildUser",
            {{u"detailsbitwise", -1},
             {u"mandatorybitwise", -1},
             {u"IsUpdate", false},
             {u"readonlybitwise", read_only},
             {u"sfEmailType", 40},
             {u"sfEmailTypeList", u"40"},
             {u"sfTelephoneType", 30},
             {u"sfTelephoneTypeList", u"30"},
             {u"sfFaxType", 31},
             {u"sfFaxTypeList", u"31"},
             {u"iAlternateViewBitwise", -1},
             {u"iAlternateROBitwise", read_only},
             {u"iAlternateMandBitwise", -1}},
            values, shown);
  }
}

TEST_P(Injection, BuildCompany) {
  const std::vector<std::u16string> values{u"sfCompanyName", u"sfEmail",   u"sfTelSTD", u"sfTelNo",
                                           u"sfTelExt",      u"sfFaxSTD",  u"sfFaxNo",  u"sfFaxExt",
                                           u"sfParentName",  u"sfOrgType", u"sfOrgSts", u"readOnly"};
  std::set<std::u16string> shown(values.begin(), values.end());
  shown.erase(u"readOnly");
  // The details mask leaves out bits 8 and 512: 8 | 512 is 520 and ~520 is -521, which fits in 16
  // bits and so survives the cast. No type or status list is passed, and both names are then
  // expected in the output.
  for (int read_only : {0, -1})
    check(u"BuildCompany",
          {{u"detailsbitwise", static_cast<int>(static_cast<int16_t>(~(8 | 512)))},
           {u"mandatorybitwise", -1},
           {u"IsUpdate", false},
           {u"readonlybitwise", read_only},
           {u"showParent", 1},
           {u"ParentRef", 3},
           {u"iHeadCount", 4},
           {u"sfEmailType", 40},
           {u"sfEmailTypeList", u"40"}},
          values, shown);
  // With lists to choose from the type and status names are not written.
  check(u"BuildCompany",
        {{u"detailsbitwise", 2 | 2048},
         {u"mandatorybitwise", 0},
         {u"IsUpdate", false},
         {u"sfOrgTypeList", u"50"},
         {u"sfOrgStsList", u"51"}},
        {u"sfOrgType", u"sfOrgSts", u"readOnly"}, {});
}

TEST_P(Injection, BuildGrabDetails) {
  // The salutation and honours arguments are called sfSalutation and sfHonours here, not
  // sSalutation and sHonours as in BuildUser. A wrong name is reported as a failure and then
  // throws.
  const std::vector<std::u16string> values{u"sfTitle",  u"sfForename", u"sfSurname",    u"sfDOB",     u"sfEmail",
                                           u"sfTelSTD", u"sfTelNo",    u"sfTelExt",     u"sfFaxSTD",  u"sfFaxNo",
                                           u"sfFaxExt", u"sfNINumber", u"sfSalutation", u"sfHonours", u"sfGender"};
  std::set<std::u16string> shown(values.begin(), values.end());
  shown.erase(u"sfGender");
  // Two pairs of masks are passed, each with all details bits set and no empty bits, so that the
  // values themselves are written.
  check(u"BuildGrabDetails",
        {{u"detailsbitwise", -1},
         {u"emptybitwise", 0},
         {u"detailsbitwise1", -1},
         {u"emptybitwise1", 0},
         {u"sfEmailType", 40},
         {u"sfEmailTypeList", u"40"}},
        values, shown);
}

}  // namespace
}  // namespace brenmoor254::testing
