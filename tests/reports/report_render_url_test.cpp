// The render URL: value blocks with their checksums, the temporary and user-defined replacements,
// date parts, the "[/NULL]" marker, the value encoding, and the choice of page instance.
#include "reports/report_database.h"
#include "support/random_text.h"

namespace brenmoor254::testing {
namespace {

using namespace automation::errnum;

const std::u16string kKey = u"s3cret-key";

std::u16string md5(const std::u16string& text) {
  ObjectRef m = create_report_object(u"brenmoor254.cMD5");
  return text_of(call(m, u"md5", text));
}
std::u16string sum(const std::u16string& value) { return md5(value + kKey); }

class RenderUrlTest : public ReportDatabaseTest {
 protected:
  // Report 1 rendered by Render.asp, page instance 12 with the given definitions' defaults.
  void SetUp() override {
    ReportDatabaseTest::SetUp();
    add_report(1, u"Members", u"Render.asp");
    add_page_instance(12, 1, 1);
    add_page_instance(7, 1, 2);
  }
  ObjectRef setup(int16_t page = 12) {
    ObjectRef r = new_report();
    call(r, u"SetupReportToRender", int16_t{1}, page);
    return r;
  }
  std::u16string url(const ObjectRef& r, int16_t page = 0) { return text_of(call(r, u"ReportRenderURL", kKey, page)); }
  ObjectRef instance(const ObjectRef& r, int16_t page = 12) { return item(r, u"PageInstanceItem", text::decimal(page)); }
};

TEST_F(RenderUrlTest, NoParameters) { EXPECT_EQ(url(setup()), u"Render.asp?&ParamCount=0"); }

TEST_F(RenderUrlTest, OwnTextValueCarriesItsChecksumTwice) {
  add_definition(1, 1, u"Name", u"Name", u"Smith & Sons", 3, 1);
  const std::u16string s = sum(u"Smith & Sons");
  EXPECT_EQ(url(setup()), u"Render.asp?Name=Smith+%26+Sons&PCheckSum1=" + s + u"&PCheckSum1=" + s + u"&ParamCount=1");
}

TEST_F(RenderUrlTest, OwnValueIsTheTrimmedDisplayForm) {
  add_definition(1, 1, u"pName", u"Name", u"  O''Brien ", 3, 1);
  const std::u16string s = sum(u"O'Brien");
  EXPECT_EQ(url(setup()), u"Render.asp?pName=O%27Brien&PCheckSum1=" + s + u"&PCheckSum1=" + s + u"&ParamCount=1");
}

TEST_F(RenderUrlTest, DateValueAddsItsPartsAndTheDateCheck) {
  add_definition(1, 1, u"pTown", u"Town", u"Leeds", 3, 1);
  add_definition(2, 1, u"pFrom", u"From", u"05/03/2009", 6, 2);
  const std::u16string town = sum(u"Leeds"), from = sum(u"05/03/2009");
  EXPECT_EQ(url(setup()), u"Render.asp?pTown=Leeds&PCheckSum1=" + town + u"&PCheckSum1=" + town +
                              u"&pFrom=05%2F03%2F2009&PCheckSum2=" + from + u"&pFromD=5&PCheckSum2D=" + sum(u"5") +
                              u"&pFromM=3&PCheckSum2M=" + sum(u"3") + u"&pFromY=2009&PCheckSum2Y=" + sum(u"2009") +
                              u"&PCheckSumDateCheck2=Y&PCheckSum2=" + from + u"&ParamCount=2");
}

TEST_F(RenderUrlTest, DateTextsRecognisedAndNot) {
  struct Case {
    const char16_t* value;
    int type;
    bool parts;
  };
  const Case cases[] = {
      {u"2009-03-05", 2, true}, {u"5 March 2009", 6, true}, {u"05-Mar-2009", 2, true},
      {u"31/02/2009", 6, false}, {u"next week", 2, false}, {u"05/03/2009", 3, false},  // a text parameter
  };
  for (const Case& c : cases) {
    exec(u"DELETE FROM ReportParameterDefinition");
    add_definition(1, 1, u"p", u"D", c.value, c.type, 1);
    const std::u16string u = url(setup());
    EXPECT_EQ(text::contains(u, u"&pD=5&PCheckSum1D=" + sum(u"5") + u"&pM=3&PCheckSum1M=" + sum(u"3") +
                                    u"&pY=2009&PCheckSum1Y=" + sum(u"2009") + u"&PCheckSumDateCheck1=Y"),
              c.parts)
        << u8(c.value) << " " << u8(u);
    EXPECT_EQ(text::contains(u, u"PCheckSumDateCheck"), c.parts) << u8(c.value);
  }
}

TEST_F(RenderUrlTest, TemporaryParameterReplacesAValueEqualToItsKey) {
  add_definition(1, 1, u"pFrom", u"From", u"[FROM]", 6, 1);
  ObjectRef r = setup();
  call(instance(r), u"AddTempParameter", u"[from]", u" 05/03/2009 ");
  const std::u16string v = u" 05/03/2009 ";
  EXPECT_EQ(url(r), u"Render.asp?pFrom=+05%2F03%2F2009+&PCheckSum1=" + sum(v) + u"&pFromD=5&PCheckSum1D=" + sum(u"5") +
                        u"&pFromM=3&PCheckSum1M=" + sum(u"3") + u"&pFromY=2009&PCheckSum1Y=" + sum(u"2009") +
                        u"&PCheckSumDateCheck1=Y&ParamCount=1")
      << "a replaced value has one checksum pair, and is not trimmed";
}

TEST_F(RenderUrlTest, UserDefinedParameterReplacesByDefinitionNameAndTemporaryWins) {
  add_definition(1, 1, u"pRegion", u"Region", u"North", 3, 1);
  add_definition(2, 1, u"pArea", u"Area", u"[AREA]", 3, 2);
  ObjectRef r = setup();
  ObjectRef pi = instance(r);
  call(pi, u"AddUserDefinedParameter", u"region", u"O''Brien's");
  call(pi, u"AddUserDefinedParameter", u"Area", u"user value");
  call(pi, u"AddTempParameter", u"[AREA]", u"temp value");
  EXPECT_EQ(url(r), u"Render.asp?pRegion=O%27%27Brien%27s&PCheckSum1=" + sum(u"O''Brien's") +
                        u"&pArea=temp+value&PCheckSum2=" + sum(u"temp value") + u"&ParamCount=2");
}

TEST_F(RenderUrlTest, NullMarkerIsSentAsAnEmptyOwnValue) {
  add_definition(1, 1, u"pA", u"A", u"first", 3, 1);
  add_definition(2, 1, u"pB", u"B", u"[/NULL]", 3, 2);
  const std::u16string a = sum(u"first"), empty = sum(u"");
  EXPECT_EQ(url(setup()), u"Render.asp?pA=first&PCheckSum1=" + a + u"&PCheckSum1=" + a + u"&pB=&PCheckSum2=" + empty +
                              u"&PCheckSum2=" + empty + u"&ParamCount=2");
}

TEST_F(RenderUrlTest, ValuesAreEncodedByTheirAnsiCodes) {
  struct Case {
    const char16_t* value;
    const char16_t* encoded;
  };
  const Case cases[] = {
      {u"Az09", u"Az09"},   {u"a b", u"a+b"},          {u"-_.~", u"%2D%5F%2E%7E"}, {u"\t", u"%9"},
      {u"\u00E9", u"%E9"},  {u"\u20AC", u"%80"},       {u"\u0141", u"%3F"},        {u"\u00A0", u"%A0"},
      {u"a=b&c", u"a%3Db%26c"}, {u"%", u"%25"},
  };
  for (const Case& c : cases) {
    exec(u"DELETE FROM ReportParameterDefinition");
    add_definition(1, 1, u"p", u"P", c.value, 3, 1);
    const std::u16string s = sum(c.value);
    EXPECT_EQ(url(setup()), u"Render.asp?p=" + std::u16string(c.encoded) + u"&PCheckSum1=" + s + u"&PCheckSum1=" + s +
                                u"&ParamCount=1")
        << u8(c.value);
  }
}

TEST_F(RenderUrlTest, PageInstanceChoice) {
  add_definition(1, 1, u"p", u"P", u"x", 3, 1);
  ObjectRef r = setup(12);
  call(instance(r, 12), u"AddTempParameter", u"x", u"twelve");
  call(instance(r, 7), u"AddTempParameter", u"x", u"seven");
  EXPECT_TRUE(text::contains(url(r, 0), u"p=twelve&")) << "0 takes the current page instance";
  EXPECT_TRUE(text::contains(text_of(call(r, u"ReportRenderURL", kKey)), u"p=twelve&")) << "left out";
  EXPECT_TRUE(text::contains(url(r, 7), u"p=seven&"));
  EXPECT_EQ(error_number([&] { url(r, 99); }), InvalidCall);

  ObjectRef not_current = setup(99);  // not checked when set up
  EXPECT_EQ(error_number([&] { url(not_current); }), InvalidCall);
  EXPECT_EQ(get(not_current, u"ReportUserContext").as_string(), u"Unknown");
}

TEST_F(RenderUrlTest, ANullValueFailsEvenWhenATemporaryParameterWouldReplaceIt) {
  add_definition(1, 1, u"p", u"P", u"x", 3, 1);
  add_saved_value(1, 12, 1, u"P", u"NULL");
  ObjectRef r = setup();
  call(instance(r), u"AddUserDefinedParameter", u"P", u"value");
  EXPECT_EQ(error_number([&] { url(r); }), InvalidUseOfNull);
}

TEST_F(RenderUrlTest, ChecksumsDependOnValueAndKey) {
  add_definition(1, 1, u"p", u"P", u"value", 3, 1);
  ObjectRef r = setup();
  const std::u16string first = url(r);
  EXPECT_EQ(url(r), first);
  std::u16string other_key = u"other";
  const std::u16string other = text_of(call(r, u"ReportRenderURL", other_key));
  EXPECT_NE(other, first);
  EXPECT_TRUE(text::contains(other, md5(u"valueother")));
  EXPECT_FALSE(text::contains(first, kKey)) << "the key itself never appears";
}

}  // namespace
}  // namespace brenmoor254::testing

namespace brenmoor254::testing {
namespace {

// The value encoding one character at a time, as the URL's value blocks had it.
std::u16string plain_url_value(std::u16string_view value) {
  static constexpr char16_t hex[] = u"0123456789ABCDEF";
  std::u16string out;
  for (char16_t c : value) {
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
      out.push_back(c);
    } else if (c == u' ') {
      out.push_back(u'+');
    } else {
      const uint8_t code = text::to_ansi(c);
      out.push_back(u'%');
      if (code >= 16) out.push_back(hex[code >> 4]);
      out.push_back(hex[code & 0xF]);
    }
  }
  return out;
}

// Random values as one page instance's parameters: each value block carries the value encoded
// as the plain loop encodes it. Values are kept to what a definition's default value shows
// unchanged (no blank at either end, no pair of apostrophes, no NUL or lone surrogate).
TEST_F(RenderUrlTest, EncodedValuesMatchThePlainLoop) {
  RandomText texts(4, {false, false});
  std::vector<std::u16string> values;
  while (values.size() < 120) {
    std::u16string v = text::replace_all(texts.next(300), u"''", u"'x");
    v = text::trim(v);
    if (v == u"[/NULL]") continue;
    values.push_back(v);
    const int i = static_cast<int>(values.size());
    add_definition(i, 1, u"p" + n(i), u"P" + n(i), v, 3, i);
  }
  const std::u16string u = url(setup());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::u16string block = u"p" + n(static_cast<int>(i + 1)) + u"=" + plain_url_value(values[i]) +
                                 u"&PCheckSum" + n(static_cast<int>(i + 1)) + u"=";
    EXPECT_TRUE(text::contains(u, block)) << "value " << i << ": " << u8(values[i]);
  }
}

}  // namespace
}  // namespace brenmoor254::testing
