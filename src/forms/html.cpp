#include "forms/html.h"

#include <array>
#include <cstring>

#include "platform/automation/error.h"
#include "platform/text/escape.h"
#include "platform/text/text.h"

namespace brenmoor254::forms {

namespace {

using text::escape::Replacement;
using text::escape::Step;

Replacement replacement_of(std::u16string_view s) {
  Replacement r;
  for (std::size_t i = 0; i < s.size(); ++i) r.text[i] = s[i];
  r.length = static_cast<uint8_t>(s.size());
  return r;
}

// "&#" code ";" for a Windows-1252 code.
Replacement numeric_entity(uint8_t code) { return replacement_of(u"&#" + text::decimal(code) + u";"); }

// The replacement of every character, as 256 pages of 256 entries: the pages without an entity
// (all but five) share one page of entries that keep their character.
struct HtmlPages {
  std::array<Replacement, 256> self;
  std::array<std::array<Replacement, 256>, 5> own;  // pages 0x00, 0x01, 0x02, 0x20, 0x21
  std::array<const Replacement*, 256> page;

  HtmlPages() {
    Replacement keep;
    keep.length = 1;
    keep.keep = 0xFFFF;
    self.fill(keep);
    page.fill(self.data());
    const int numbers[5] = {0x00, 0x01, 0x02, 0x20, 0x21};
    for (int p = 0; p < 5; ++p) {
      own[p] = self;
      page[numbers[p]] = own[p].data();
      for (int low = 0; low < 256; ++low) own[p][low] = entry(static_cast<char16_t>(numbers[p] << 8 | low));
    }
  }
  static Replacement entry(char16_t ch) {
    Replacement r;
    if (ch == u'"') r = replacement_of(u"&quot;");
    else if (ch == u'&') r = replacement_of(u"&amp;");
    else if (ch == u'<') r = replacement_of(u"&lt;");
    else if (ch == u'>') r = replacement_of(u"&gt;");
    else if (text::has_ansi(ch) && (text::to_ansi(ch) < 32 || text::to_ansi(ch) > 127))
      r = numeric_entity(text::to_ansi(ch));
    else {
      r.length = 1;
      r.keep = 0xFFFF;
    }
    r.pair = ch == 0x00C2;  // U+00C2 U+00A0 is a no-break space read byte by byte
    return r;
  }
};

const HtmlPages& html_pages() {
  static const HtmlPages pages;
  return pages;
}

// The same replacements as slots for the wide dense loop; U+00C2 is looked at with its neighbour.
const text::escape::DenseTable& html_dense_table() {
  static const text::escape::DenseTable table = [] {
    auto t = text::escape::DenseTable::make({0x00, 0x01, 0x02, 0x20, 0x21}, [](char16_t c, char16_t* out) {
      const Replacement r = HtmlPages::entry(c);
      if (r.keep != 0) return 0;
      std::memcpy(out, r.text, sizeof r.text);
      return static_cast<int>(r.length);
    });
    t.lead = 0x00C2;
    t.has_lead = true;
    return t;
  }();
  return table;
}

// The same replacements as an entity table for the AVX-512 entity loop.
const text::escape::EntityTable& html_entity_table() {
  static const text::escape::EntityTable table =
      text::escape::EntityTable::make({0x00, 0x01, 0x02, 0x20, 0x21}, [](char16_t c, char16_t* out) {
        const Replacement r = HtmlPages::entry(c);
        if (r.keep != 0) return 0;
        std::memcpy(out, r.text, sizeof r.text);
        return static_cast<int>(r.length);
      });
  return table;
}

struct Html {
  // Plain: U+0020..U+007F but the quote, ampersand and angle brackets.
  static bool special(char16_t c) {
    return c < 0x20 || c >= 0x80 || c == u'"' || c == u'&' || c == u'<' || c == u'>';
  }
  const HtmlPages& pages = html_pages();
  const text::escape::DenseTable& dense_table() const { return html_dense_table(); }
  const text::escape::EntityTable& entity_table() const { return html_entity_table(); }
  Step replace(const char16_t* s, std::size_t i, std::size_t n, char16_t* out) const {
    const char16_t c = s[i];
    const Replacement& r = pages.page[c >> 8][c & 0xFF];
    std::memcpy(out, r.text, sizeof r.text);
    out[0] = static_cast<char16_t>(r.text[0] | (c & r.keep));
    if (r.pair && i + 1 < n && s[i + 1] == 0x00A0) {
      out[0] = u' ';
      return {1, 2};
    }
    return {r.length, 1};
  }
#if BRENMOOR254_ESCAPE_X86
  static __m128i candidates(__m128i b) { return text::escape::control_high_or<'"', '&', '<', '>'>(b); }
  __attribute__((target("avx2"))) static __m256i candidates(__m256i b) {
    return text::escape::control_high_or<'"', '&', '<', '>'>(b);
  }
  // The same test of 64 bytes by their two halves: a byte is a candidate when the classes of its
  // high and low halves meet (1: below 0x20 or from 0x80, any low half; 2: 0x22 and 0x26; 4: 0x3C
  // and 0x3E).
  __attribute__((target("avx512f,avx512bw"))) static uint64_t candidates_mask(__m512i b) {
    const __m512i high_class = _mm512_broadcast_i32x4(_mm_setr_epi8(1, 1, 2, 4, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
    const __m512i low_class = _mm512_broadcast_i32x4(_mm_setr_epi8(1, 1, 3, 1, 1, 1, 3, 1, 1, 1, 1, 1, 5, 1, 5, 1));
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    const __m512i low = _mm512_and_si512(b, nibble);
    const __m512i high = _mm512_and_si512(_mm512_srli_epi16(b, 4), nibble);
    return _mm512_test_epi8_mask(_mm512_shuffle_epi8(high_class, high), _mm512_shuffle_epi8(low_class, low));
  }
#endif
};

// The escapes of the characters below U+0080 that need one.
const std::array<Replacement, 128>& js_table() {
  static const std::array<Replacement, 128> table = [] {
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    std::array<Replacement, 128> t;
    for (int c = 0; c < 128; ++c) {
      const char16_t ch = static_cast<char16_t>(c);
      switch (ch) {
        case u'\\': t[c] = replacement_of(u"\\\\"); continue;
        case u'\'': t[c] = replacement_of(u"\\'"); continue;
        case u'"': t[c] = replacement_of(u"\\\""); continue;
        case u'\r': t[c] = replacement_of(u"\\r"); continue;
        case u'\n': t[c] = replacement_of(u"\\n"); continue;
        default: break;
      }
      if (c >= 0x20 && c != 0x7F && ch != u'<' && ch != u'>') {
        t[c] = replacement_of(std::u16string_view(&ch, 1));
        continue;
      }
      const char16_t esc[] = {u'\\', u'x', hex[(c >> 4) & 0xF], hex[c & 0xF]};
      t[c] = replacement_of(std::u16string_view(esc, 4));
    }
    return t;
  }();
  return table;
}

// The same escapes as slots for the wide dense loop.
const text::escape::DenseTable& js_dense_table() {
  static const text::escape::DenseTable table =
      text::escape::DenseTable::make({0x00, 0x20}, [](char16_t c, char16_t* out) {
        if (c == 0x2028 || c == 0x2029) {
          const char16_t* escape = c == 0x2028 ? u"\\u2028" : u"\\u2029";
          std::memcpy(out, escape, 6 * sizeof(char16_t));
          return 6;
        }
        if (c >= 0x80) return 0;
        const Replacement& r = js_table()[c];
        if (r.length == 1 && r.text[0] == c) return 0;
        std::memcpy(out, r.text, sizeof r.text);
        return static_cast<int>(r.length);
      });
  return table;
}

struct Js {
  static bool special(char16_t c) {
    return c < 0x20 || c >= 0x7F || c == u'\\' || c == u'\'' || c == u'"' || c == u'<' || c == u'>';
  }
  const std::array<Replacement, 128>& table = js_table();
  const text::escape::DenseTable& dense_table() const { return js_dense_table(); }
  Step replace(const char16_t* s, std::size_t i, std::size_t, char16_t* out) const {
    const char16_t c = s[i];
    if (c < 0x80) return text::escape::put(table[c], out);
    if (c == 0x2028 || c == 0x2029) {
      static const Replacement ls = replacement_of(u"\\u2028"), ps = replacement_of(u"\\u2029");
      return text::escape::put(c == 0x2028 ? ls : ps, out);
    }
    out[0] = c;
    return {1, 1};
  }
#if BRENMOOR254_ESCAPE_X86
  static __m128i candidates(__m128i b) { return text::escape::control_high_or<0x7F, '\\', '\'', '"', '<', '>'>(b); }
  __attribute__((target("avx2"))) static __m256i candidates(__m256i b) {
    return text::escape::control_high_or<0x7F, '\\', '\'', '"', '<', '>'>(b);
  }
#endif
};

}  // namespace

std::u16string HtmlEncode(std::u16string_view in) {
  if (in.size() > 32767) throw automation::Error::overflow();
  return text::escape::encode<Html>(in);
}

std::u16string JsStringEscape(std::u16string_view in) { return text::escape::encode<Js>(in); }

}  // namespace brenmoor254::forms
