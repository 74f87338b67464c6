// HtmlEncode, IsBitSet and the script-string escape of the form fragments.
#include "forms/html.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

using forms::HtmlEncode;
using forms::IsBitSet;
using forms::JsStringEscape;

TEST(HtmlEncode, Table) {
  struct Case {
    std::u16string in, out;
  };
  const Case cases[] = {
      {u"", u""},
      {u"a \"b\" & <c>", u"a &quot;b&quot; &amp; &lt;c&gt;"},
      {u"\r\n", u"&#13;&#10;"},
      {u"\t", u"&#9;"},
      {std::u16string(1, u'\0'), u"&#0;"},
      {u"\x1f", u"&#31;"},
      {u"caf\u00e9", u"caf&#233;"},
      {u"\u20ac", u"&#128;"},
      {u"\u00a3 \u00a0", u"&#163; &#160;"},
      {u"\u00c2\u00a0", u" "},                  // a no-break space read byte by byte
      {u"a\u00c2\u00a0b\u00c2", u"a b&#194;"},  // the pair only; a lone U+00C2 is encoded
      {u"\u00c2\u00c2\u00a0", u"&#194; "},
      {u"'apostrophe' stays", u"'apostrophe' stays"},
      {u"\x7f", u"\x7f"},                  // code 127 is neither below 32 nor above 127
      {u"\u0100\u4e2d", u"\u0100\u4e2d"},  // not in Windows-1252: unchanged
      {u"&amp;", u"&amp;amp;"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlEncode(c.in), c.out) << u8(c.in);
}

TEST(HtmlEncode, LongestTextAndOverflow) {
  const std::u16string longest(32767, u'<');
  EXPECT_EQ(HtmlEncode(longest).size(), 32767u * 4);
  EXPECT_EQ(error_number([] { HtmlEncode(std::u16string(32768, u'a')); }), automation::errnum::Overflow);
}

TEST(IsBitSet, Table) {
  EXPECT_TRUE(IsBitSet(6, 4));
  EXPECT_FALSE(IsBitSet(6, 1));
  EXPECT_TRUE(IsBitSet(-1, 2048));
  EXPECT_TRUE(IsBitSet(-32768, -32768));
  EXPECT_FALSE(IsBitSet(0, -1));
  EXPECT_TRUE(IsBitSet(3, 6));  // any bit in common
}

TEST(JsStringEscape, OrdinaryTextUnchangedSpecialCharactersEscaped) {
  EXPECT_EQ(JsStringEscape(u"frmMember_1"), u"frmMember_1");
  EXPECT_EQ(JsStringEscape(u"caf\u00e9 \u4e2d"), u"caf\u00e9 \u4e2d");
  EXPECT_EQ(JsStringEscape(u"a'b\"c\\d"), u"a\\'b\\\"c\\\\d");
  EXPECT_EQ(JsStringEscape(u"</script>"), u"\\x3C/script\\x3E");
  EXPECT_EQ(JsStringEscape(u"\r\n\t\x01\x7f"), u"\\r\\n\\x09\\x01\\x7F");
  EXPECT_EQ(JsStringEscape(u"\u2028\u2029"), u"\\u2028\\u2029");
}

}  // namespace
}  // namespace brenmoor254::testing
