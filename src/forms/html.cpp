#include "forms/html.h"

#include "platform/automation/error.h"
#include "platform/text/text.h"

namespace brenmoor254::forms {

std::u16string HtmlEncode(std::u16string_view in) {
  if (in.size() > 32767) throw automation::Error::overflow();
  std::u16string out;
  out.reserve(in.size() + in.size() / 8);
  for (std::size_t i = 0; i < in.size(); ++i) {
    char16_t c = in[i];
    if (c == 0x00C2 && i + 1 < in.size() && in[i + 1] == 0x00A0) {
      out.push_back(u' ');
      ++i;
      continue;
    }
    switch (c) {
      case u'"': out.append(u"&quot;"); continue;
      case u'&': out.append(u"&amp;"); continue;
      case u'<': out.append(u"&lt;"); continue;
      case u'>': out.append(u"&gt;"); continue;
      default: break;
    }
    if (text::has_ansi(c)) {
      uint8_t code = text::to_ansi(c);
      if (code < 32 || code > 127) {
        out.append(u"&#");
        out.append(text::decimal(code));
        out.push_back(u';');
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

std::u16string JsStringEscape(std::u16string_view in) {
  static constexpr char16_t hex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(in.size());
  for (char16_t c : in) {
    switch (c) {
      case u'\\': out.append(u"\\\\"); continue;
      case u'\'': out.append(u"\\'"); continue;
      case u'"': out.append(u"\\\""); continue;
      case u'\r': out.append(u"\\r"); continue;
      case u'\n': out.append(u"\\n"); continue;
      case u'<':
      case u'>':
        break;
      case 0x2028: out.append(u"\\u2028"); continue;
      case 0x2029: out.append(u"\\u2029"); continue;
      default:
        if (c >= 0x20 && c != 0x7F) {
          out.push_back(c);
          continue;
        }
    }
    out.append(u"\\x");
    out.push_back(hex[(c >> 4) & 0xF]);
    out.push_back(hex[c & 0xF]);
  }
  return out;
}

}  // namespace brenmoor254::forms
