// The encoders, each checked by undoing it: HtmlEncode's entities decode to the text (with the
// no-break-space pair as a blank); the JavaScript escape leaves no character that could end the
// string or the script and unescapes to the text; URL encoding leaves only letters, digits, "+"
// and "%" escapes; QuoteSql inside apostrophes is one SQL literal whose value is the text (read by
// SQLite itself), and Helper's two members undo each other through the dispatch interface.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "forms/html.h"
#include "frame/classes.h"
#include "frame/general.h"
#include "platform/automation/object.h"
#include "platform/text/text.h"
#include "reports/Report.h"
#include "support/fuzz_env.h"

using namespace brenmoor254;
using automation::Variant;
using fuzz::check;

namespace {

bool ascii_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool ascii_alnum(char16_t c) { return ascii_digit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool hex_digit(char16_t c) { return ascii_digit(c) || (c >= u'A' && c <= u'F'); }
int hex_value(char16_t c) { return ascii_digit(c) ? c - u'0' : c - u'A' + 10; }

void check_html(const std::u16string& s) {
  std::u16string out;
  try {
    out = forms::HtmlEncode(s);
  } catch (const automation::Error& e) {
    check(e.number() == 6 && s.size() > 32767, "HtmlEncode failed with " + std::to_string(e.number()));
    return;
  }
  check(s.size() <= 32767, "HtmlEncode took a text above 32,767 characters");
  std::u16string expected;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0x00C2 && i + 1 < s.size() && s[i + 1] == 0x00A0) {
      expected.push_back(u' ');
      ++i;
    } else {
      expected.push_back(s[i]);
    }
  }
  std::u16string decoded;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char16_t c = out[i];
    check(c != u'<' && c != u'>' && c != u'"', "HtmlEncode left a markup character");
    check(!text::has_ansi(c) || (text::to_ansi(c) >= 32 && text::to_ansi(c) <= 127),
          "HtmlEncode left a control or non-ASCII ANSI character");
    if (c != u'&') {
      decoded.push_back(c);
      continue;
    }
    const std::size_t semi = out.find(u';', i);
    check(semi != std::u16string::npos, "HtmlEncode wrote \"&\" without an entity");
    const std::u16string entity = out.substr(i, semi - i + 1);
    if (entity == u"&quot;") decoded.push_back(u'"');
    else if (entity == u"&amp;") decoded.push_back(u'&');
    else if (entity == u"&lt;") decoded.push_back(u'<');
    else if (entity == u"&gt;") decoded.push_back(u'>');
    else {
      if (entity.size() < 4 || entity[1] != u'#') fuzz::fail("HtmlEncode wrote an unknown entity " + fuzz::u8(entity));
      int code = 0;
      for (std::size_t k = 2; k + 1 < entity.size(); ++k) {
        if (!ascii_digit(entity[k]) || code >= 1000) fuzz::fail("HtmlEncode wrote a malformed entity " + fuzz::u8(entity));
        code = code * 10 + (entity[k] - u'0');
      }
      check(code <= 255, "HtmlEncode wrote a code above 255");
      decoded.push_back(text::from_ansi(static_cast<uint8_t>(code)));
    }
    i = semi;
  }
  check(decoded == expected, "HtmlEncode does not decode to its text");
}

void check_javascript(const std::u16string& s) {
  const std::u16string out = forms::JsStringEscape(s);
  std::u16string decoded;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char16_t c = out[i];
    check(c >= 0x20 && c != 0x7F && c != u'\'' && c != u'"' && c != u'<' && c != u'>' && c != 0x2028 &&
              c != 0x2029,
          "the JavaScript escape left a character that ends a string or a script");
    if (c != u'\\') {
      decoded.push_back(c);
      continue;
    }
    check(i + 1 < out.size(), "the JavaScript escape ends in a lone backslash");
    const char16_t e = out[++i];
    std::size_t digits = 0;
    switch (e) {
      case u'\\': case u'\'': case u'"': decoded.push_back(e); break;
      case u'r': decoded.push_back(u'\r'); break;
      case u'n': decoded.push_back(u'\n'); break;
      case u'x': digits = 2; break;
      case u'u': digits = 4; break;
      default: fuzz::fail("the JavaScript escape wrote an unknown escape");
    }
    if (!digits) continue;
    check(i + digits < out.size(), "a JavaScript escape is cut short");
    int code = 0;
    for (std::size_t k = 0; k < digits; ++k) {
      check(hex_digit(out[i + 1 + k]), "a JavaScript escape has a non-hexadecimal digit");
      code = code * 16 + hex_value(out[i + 1 + k]);
    }
    decoded.push_back(static_cast<char16_t>(code));
    i += digits;
  }
  check(decoded == s, "the JavaScript escape does not unescape to its text");
}

void check_url(const std::u16string& s) {
  const std::u16string out = reports::Report::EncodeUrlValue(s);
  std::size_t escapes = 0, pluses = 0;
  for (char16_t c : out) {
    check(ascii_alnum(c) || c == u'+' || c == u'%', "URL encoding left a reserved character");
    escapes += c == u'%';
    pluses += c == u'+';
  }
  std::size_t blanks = 0, others = 0;
  for (char16_t c : s) {
    if (c == u' ') ++blanks;
    else if (!ascii_alnum(c)) ++others;
  }
  check(pluses == blanks && escapes == others, "URL encoding lost or added an escape");
  // Each escape holds one or two hexadecimal digits of a code of the code page.
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i] == u'%') check(i + 1 < out.size() && hex_digit(out[i + 1]), "a URL escape without digits");
}

bool sqlite_can_hold(const std::u16string& s) {
  for (char16_t c : s)
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) return false;  // the engine's own concern
  return true;
}

void check_quoting(const std::u16string& s) {
  const std::u16string quoted = frame::QuoteSql(s);
  if (sqlite_can_hold(s)) {
    static sqlite3* db = [] {
      sqlite3* h = nullptr;
      if (sqlite3_open(":memory:", &h) != SQLITE_OK) fuzz::fail("no in-memory database");
      return h;
    }();
    const std::u16string sql = u"SELECT '" + quoted + u"'";
    sqlite3_stmt* stmt = nullptr;
    const void* tail = nullptr;
    const int rc = sqlite3_prepare16_v2(db, sql.data(), static_cast<int>(sql.size() * 2), &stmt, &tail);
    check(rc == SQLITE_OK && stmt, "the quoted text is no SQL literal");
    check(tail == sql.data() + sql.size(), "the quoted text ends the statement early");
    check(sqlite3_step(stmt) == SQLITE_ROW, "the quoted literal gives no row");
    const auto* v = static_cast<const char16_t*>(sqlite3_column_text16(stmt, 0));
    const std::u16string value(v ? v : u"", static_cast<std::size_t>(sqlite3_column_bytes16(stmt, 0)) / 2);
    sqlite3_finalize(stmt);
    check(value == s, "the quoted literal reads back as another text");
  }
  // Helper as a page calls it.
  static const automation::ObjectRef helper = frame::create_object(u"brenmoor254.Helper");
  Variant arg[] = {Variant(s)};
  const Variant friendly = helper->invoke(u"returnSQLFriendlyString", arg);
  check(friendly.is_string() && friendly.as_string() == quoted, "returnSQLFriendlyString differs from QuoteSql");
  check(arg[0].as_string() == s, "returnSQLFriendlyString changed its argument");
  Variant back[] = {friendly};
  check(helper->invoke(u"returnDisplayFriendlyStringFromSQL", back).as_string() == s,
        "returnDisplayFriendlyStringFromSQL does not undo returnSQLFriendlyString");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string s = text::from_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  // A text that starts with "<huge>" also goes to HtmlEncode repeated up to and past its limit
  // (32,767 characters).
  if (s.starts_with(u"<huge>")) {
    std::u16string long_text = s;
    while (long_text.size() <= 32767) long_text += long_text;
    check_html(long_text);
    check_html(long_text.substr(0, 32767));
  }
  check_html(s);
  check_javascript(s);
  check_url(s);
  check_quoting(s);
  return 0;
}
