// Descriptions stored in the lookup table reach the drop-down lists as text: in a real browser a
// stored piece of markup shows as the words it is and runs no script, and each option posts its
// reference. Site labels (web_text) stay the site's own markup.
#include "forms_fixture.h"
#include "support/browser.h"

namespace brenmoor254::testing {
namespace {

// What whoever maintains the lookups may type: a closing of the list with a script after it, an
// attribute break, an entity that must stay literal and a letter beyond ASCII.
const std::u16string kStoredScript = u"Home</option></select><script>alert(1)</script>";
const std::u16string kStoredQuote = u"Work\" onmouseover=\"alert(2)\" x=\"Tom &amp; Jos\u00e9";

class StoredText : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    seed_lookups();
    auto quoted = [](const std::u16string& s) { return u"'" + text::replace_all(s, u"'", u"''") + u"'"; };
    exec(u"INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES "
         u"(60, 2, 'LOC1', " + quoted(kStoredScript) + u"), (61, 2, 'LOC2', " + quoted(kStoredQuote) + u"), "
         u"(62, 1, 'C1', " + quoted(kStoredScript) + u"), (63, 1, 'C2', " + quoted(kStoredQuote) + u"), "
         u"(64, 3, 'TEL1', " + quoted(kStoredScript) + u"), (65, 3, 'TEL2', " + quoted(kStoredQuote) + u")");
  }

  // The fragment in a form of a page, as the site writes it.
  BrowserReport in_browser(const std::u16string& fragment) {
    const std::u16string page = u"<form><table>\r\n" + fragment + u"\r\n</table></form>";
    return run_in_browser(dir_.path().string(), u8(page));
  }

  static bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
};
INSTANTIATE_TEST_SUITE_P(Database, StoredText, ::testing::Values(false), cache_name);

TEST_P(StoredText, LookupDescriptionsShowAsTextInEveryList) {
  struct Case {
    const char* list;
    std::u16string fragment;
    std::string script_ref, quote_ref;
  };
  const Case cases[] = {
      {"location types", to_string(call(a, u"AddressDropDownList", u"60,61,20", 60, u"LocType", false, u"", u"")),
       "60", "61"},
      {"countries", named(u"BuildAddress").with(u"detailsbitwise", 1024).with(u"mandatorybitwise", 0).with(u"sfCountryRef", u"62").text(), "62",
       "63"},
      {"telephone types",
       named(u"BuildTelephone")
           .with(u"TelephoneRef", 0)
           .with(u"IsNew", true)
           .with(u"AddType", 64)
           .with(u"IsMain", u"Y")
           .with(u"sfEmailTypeList", u"64,65,30")
           .text(),
       "64", "65"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_FALSE(text::contains(c.fragment, u"<script>alert")) << u8(c.fragment);
    EXPECT_FALSE(text::contains(c.fragment, u"\" onmouseover=")) << u8(c.fragment);

    const BrowserReport seen = in_browser(c.fragment);
    ASSERT_TRUE(seen.loaded) << seen.raw;
    EXPECT_TRUE(seen.alerts.empty()) << seen.alerts.front();
    EXPECT_TRUE(seen.errors.empty()) << seen.errors.front();
    // every stored description is one option whose words are the stored text, posting its key
    ASSERT_EQ(seen.options.size(), seen.values.size());
    for (std::size_t i = 0; i < seen.options.size(); ++i) {
      if (seen.values[i] == c.script_ref) {
        EXPECT_EQ(seen.options[i], u8(kStoredScript));
      } else if (seen.values[i] == c.quote_ref) {
        EXPECT_EQ(seen.options[i], u8(kStoredQuote));
      }
    }
    EXPECT_TRUE(has(seen.values, c.script_ref) && has(seen.values, c.quote_ref)) << seen.raw;
    EXPECT_TRUE(has(seen.options, u8(kStoredScript))) << seen.raw;
  }
}

TEST_P(StoredText, ASiteLabelForALookupStaysMarkup) {
  label(u"Lookup", u"60", u"<b>Home</b>");
  const std::u16string list = to_string(call(a, u"AddressDropDownList", u"60,61", 0, u"LocType", false, u"", u""));
  EXPECT_TRUE(text::contains(list, u"<option value=\"60\"><b>Home</b></option>")) << u8(list);
  const BrowserReport seen = in_browser(list);
  ASSERT_TRUE(seen.loaded) << seen.raw;
  EXPECT_TRUE(has(seen.options, "Home")) << seen.raw;  // the tags were read as markup
  EXPECT_TRUE(has(seen.options, u8(kStoredQuote))) << seen.raw;
}

// A long stored text (the column holds 255) dense with characters that need entities, which the
// encoder's widest loop takes 64 characters at a time, still shows as exactly its words.
TEST_P(StoredText, ALongDenseDescriptionShowsAsItsText) {
  std::u16string dense;
  for (int k = 0; k < 2; ++k) dense += kStoredScript + u"\u20ac\r\n" + kStoredQuote + u"<>&\"\u00e9";
  exec(u"INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES (66, 2, 'LOC3', '" +
       text::replace_all(dense, u"'", u"''") + u"')");
  const std::u16string list = to_string(call(a, u"AddressDropDownList", u"60,66", 0, u"LocType", false, u"", u""));
  const BrowserReport seen = in_browser(list);
  ASSERT_TRUE(seen.loaded) << seen.raw;
  EXPECT_TRUE(seen.alerts.empty()) << seen.alerts.front();
  EXPECT_TRUE(has(seen.values, "66")) << seen.raw;
  // the browser reports an option's words with its line breaks as single spaces
  EXPECT_TRUE(has(seen.options, u8(text::replace_all(dense, u"\r\n", u" ")))) << seen.raw;
}

}  // namespace
}  // namespace brenmoor254::testing
