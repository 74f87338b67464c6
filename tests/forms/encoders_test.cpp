// The encoders' vector loops against the plain character loops they replace, on random texts:
// HtmlEncode, the script-string escape and SQL quoting (through Helper, as pages call it), with
// every loop the processor has.
#include <gtest/gtest.h>

#include "forms/html.h"
#include "platform/text/escape.h"
#include "support/fixtures.h"
#include "support/random_text.h"

#include <random>
#include <vector>

namespace brenmoor254::testing {
namespace {

using text::escape::Loops;

// ---- the plain loops, one character at a time

std::u16string plain_html(std::u16string_view in) {
  std::u16string out;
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
        out.append(u"&#" + text::decimal(code) + u";");
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

std::u16string plain_js(std::u16string_view in) {
  static constexpr char16_t hex[] = u"0123456789ABCDEF";
  std::u16string out;
  for (char16_t c : in) {
    switch (c) {
      case u'\\': out.append(u"\\\\"); continue;
      case u'\'': out.append(u"\\'"); continue;
      case u'"': out.append(u"\\\""); continue;
      case u'\r': out.append(u"\\r"); continue;
      case u'\n': out.append(u"\\n"); continue;
      case u'<':
      case u'>': break;
      case 0x2028: out.append(u"\\u2028"); continue;
      case 0x2029: out.append(u"\\u2029"); continue;
      default:
        if (c >= 0x20 && c != 0x7F) {
          out.push_back(c);
          continue;
        }
    }
    out.append({u'\\', u'x', hex[(c >> 4) & 0xF], hex[c & 0xF]});
  }
  return out;
}

std::u16string plain_quote(std::u16string_view in) {
  std::u16string out;
  for (char16_t c : in) {
    out.push_back(c);
    if (c == u'\'') out.push_back(c);
  }
  return out;
}

// Runs the body once with each loop the processor has, and puts the best one back afterwards.
class EveryLoop : public ::testing::Test {
 protected:
  template <class Body>
  void for_each_loop(Body body) {
    for (Loops l : {Loops::Avx512, Loops::Avx2, Loops::Sse2, Loops::Scalar}) {
      if (l < text::escape::best_loops()) continue;
      text::escape::use_loops(l);
      SCOPED_TRACE("loops " + std::to_string(static_cast<int>(l)));
      body();
    }
    text::escape::use_loops(text::escape::best_loops());
  }
  void TearDown() override { text::escape::use_loops(text::escape::best_loops()); }
};

// Where two results first differ, for the failure message.
std::string first_difference(const std::u16string& a, const std::u16string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "first difference at " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" +
         std::to_string(b.size());
}

// Random texts through an encoder and its plain loop; every 50th text is a long one.
void matches_plain_loop(std::u16string (*encoder)(std::u16string_view), std::u16string (*plain)(std::u16string_view),
                        uint32_t seed, std::size_t long_length) {
  RandomText texts(seed);
  for (int k = 0; k < 3000; ++k) {
    const std::u16string in = texts.next(k % 50 == 0 ? long_length : 400);
    const std::u16string got = encoder(in), want = plain(in);
    ASSERT_EQ(got, want) << "text " << k << ": " << first_difference(got, want);
  }
}

TEST_F(EveryLoop, HtmlEncodeAndTheScriptStringEscapeMatchThePlainLoops) {
  for_each_loop([] {
    {
      SCOPED_TRACE("HtmlEncode");
      matches_plain_loop(forms::HtmlEncode, plain_html, 1, 32767);  // its longest text
    }
    SCOPED_TRACE("JsStringEscape");
    matches_plain_loop(forms::JsStringEscape, plain_js, 2, 40000);
  });
}

TEST_F(EveryLoop, SqlQuotingThroughHelperMatchesThePlainLoop) {
  ObjectRef helper = create(u"brenmoor254.Helper");
  for_each_loop([&] {
    RandomText texts(3);
    for (int k = 0; k < 2000; ++k) {
      const std::u16string in = texts.next(k % 50 == 0 ? 40000 : 400);
      std::vector<Variant> args{Variant(in)};
      const Variant got = call(helper, u"returnSQLFriendlyString", args);
      ASSERT_TRUE(got.is_string());
      const std::u16string want = plain_quote(in);
      ASSERT_EQ(got.as_string(), want) << "text " << k << ": " << first_difference(got.as_string(), want);
      EXPECT_EQ(args[0].as_string(), in) << "the argument is input only";
    }
  });
}

// Texts built so that a replacement falls on every position of a vector block, and so that the
// output must grow several times (a long text of nothing but replaced characters).
TEST_F(EveryLoop, ReplacementsAtEveryBlockPositionAndGrowth) {
  for_each_loop([] {
    for (std::size_t len : {31u, 32u, 33u, 64u, 65u}) {
      for (std::size_t at = 0; at < len; ++at) {
        std::u16string in(len, u'x');
        in[at] = u'<';
        EXPECT_EQ(forms::HtmlEncode(in), plain_html(in)) << len << " " << at;
        in[at] = 0x00C2;
        if (at + 1 < len) in[at + 1] = 0x00A0;
        EXPECT_EQ(forms::HtmlEncode(in), plain_html(in)) << len << " " << at;
      }
    }
    const std::u16string quotes(32767, u'"');
    EXPECT_EQ(forms::HtmlEncode(quotes), plain_html(quotes));
    // a dense run that uses up the room just before a block holding a character that stays
    for (std::size_t blocks = 1; blocks <= 8; ++blocks) {
      for (std::size_t tail : {0u, 100u, 500u, 1000u, 2000u, 4000u}) {
        std::u16string in(64 * blocks, u'"');
        in += std::u16string(31, u'&') + u'\u4E2D' + std::u16string(32, u'<') + std::u16string(tail, u'x');
        EXPECT_EQ(forms::HtmlEncode(in), plain_html(in)) << blocks << " blocks, tail " << tail;
      }
    }
    const std::u16string mixed = u"x" + std::u16string(20000, u'\x01') + std::u16string(5000, u'y');
    EXPECT_EQ(forms::HtmlEncode(mixed), plain_html(mixed));
    EXPECT_EQ(forms::JsStringEscape(std::u16string(50000, u'\x02')), plain_js(std::u16string(50000, u'\x02')));
  });
}

// Every character of the pages that hold replacements (and some of those that do not) at places
// around the blocks and steps of every loop, in texts of lengths around them: in a sparse text
// (letters) and in a dense one (every other character a quote or an ampersand: a quote every
// fourth, which the script-string escape replaces too).
TEST_F(EveryLoop, EveryCharacterAroundEveryBlockBoundaryInSparseAndDenseTexts) {
  std::vector<char16_t> chars;
  for (unsigned page : {0x00u, 0x01u, 0x02u, 0x20u, 0x21u})
    for (unsigned low = 0; low < 256; ++low) chars.push_back(static_cast<char16_t>(page << 8 | low));
  for (unsigned c : {0x0300u, 0x3000u, 0x4E2Du, 0xD800u, 0xDC00u, 0xFFFEu, 0xFFFFu}) chars.push_back(static_cast<char16_t>(c));
  const std::size_t places[] = {0, 1, 7, 8, 9, 15, 16, 31, 32, 33, 63, 64, 65, 71, 72, 127, 128, 134};
  for_each_loop([&] {
    for (bool dense : {false, true}) {
      for (std::size_t length : {65u, 72u, 129u, 135u}) {
        std::u16string base;
        for (std::size_t k = 0; k < length; ++k)
          base.push_back(dense && k % 2 ? (k % 4 == 1 ? u'"' : u'&') : static_cast<char16_t>(u'a' + k % 26));
        for (char16_t c : chars) {
          for (std::size_t at : places) {
            if (at >= length) continue;
            std::u16string in = base;
            in[at] = c;
            ASSERT_EQ(forms::HtmlEncode(in), plain_html(in)) << "U+" << std::hex << unsigned(c) << std::dec << " at "
                                                             << at << " of " << length << (dense ? " dense" : "");
            ASSERT_EQ(forms::JsStringEscape(in), plain_js(in)) << "U+" << std::hex << unsigned(c) << std::dec
                                                               << " at " << at << " of " << length;
          }
        }
      }
    }
  });
}


// Texts dense with replacements, where the dense loops take 32 or 64 characters a step: every character
// that has a replacement, alone in a run of itself and mixed with plain letters, characters from
// U+0100 that stay or have a numeric entity, the no-break pair and other replaced characters; at
// lengths around the 32- and 64-character steps.
TEST_F(EveryLoop, DenseTextsOfEveryReplacedCharacterAndItsMixes) {
  std::vector<char16_t> replaced;
  for (unsigned page : {0x00u, 0x01u, 0x02u, 0x20u, 0x21u}) {
    for (unsigned low = 0; low < 256; ++low) {
      const auto c = static_cast<char16_t>(page << 8 | low);
      if (plain_html(std::u16string(1, c)) != std::u16string(1, c)) replaced.push_back(c);
    }
  }
  ASSERT_GT(replaced.size(), 150u);  // the controls, four named entities and most of the upper half
  // partners: a letter, a quote, a plain character from U+0100, one with a numeric entity, one of
  // U+0080..U+00FF, the two halves of the no-break pair, a lone surrogate, a control
  const char16_t partners[] = {u'a', u'"', 0x4E2D, 0x20AC, 0x00E9, 0x00C2, 0x00A0, 0xD800, u'\n'};
  for_each_loop([&] {
    for (std::size_t length : {32u, 33u, 63u, 64u, 65u, 96u, 97u, 130u}) {
      for (char16_t c : replaced) {
        for (int mix = 0; mix < 4; ++mix) {
          std::u16string in;
          for (std::size_t k = 0; k < length; ++k) {
            switch (mix) {
              case 0: in.push_back(c); break;                                                // all the same
              case 1: in.push_back(k % 2 ? c : static_cast<char16_t>(u'a' + k % 26)); break;  // every other
              case 2: in.push_back(k % 3 ? c : partners[k % 9]); break;
              default: in.push_back(k % 5 == 4 ? partners[(k / 5) % 9] : k % 2 ? c : u'&'); break;
            }
          }
          ASSERT_EQ(forms::HtmlEncode(in), plain_html(in))
              << "U+" << std::hex << unsigned(c) << std::dec << " mix " << mix << " of " << length;
        }
      }
    }
  });
}

// Long random texts of replaced and plain characters in every proportion, from a small alphabet
// that holds each kind of character the dense loops treat apart.
TEST_F(EveryLoop, LongDenseRandomTextsMatchThePlainLoop) {
  const char16_t alphabet[] = {u'&', u'<', u'>', u'"', u'\r', u'\n', 0x0000, 0x001F, 0x00E9, 0x00FF, 0x00A0,
                               0x0081, 0x20AC, 0x2122, 0x0178, 0x02DC, 0x00C2, 0x4E2D, 0x0100, 0xFFFF,
                               u'a', u'z', u' ', u'0', u'#', u';', 0x007F, 0x0080};
  for_each_loop([&] {
    std::mt19937 rng(11);
    for (int k = 0; k < 300; ++k) {
      const unsigned plain_share = k % 10;  // tenths of the text that are letters
      const std::size_t length = 1000 + rng() % 4000;
      std::u16string in;
      for (std::size_t j = 0; j < length; ++j) {
        if (rng() % 10 < plain_share) in.push_back(static_cast<char16_t>(u'a' + rng() % 26));
        else in.push_back(alphabet[rng() % (sizeof alphabet / sizeof alphabet[0])]);
      }
      const std::u16string got = forms::HtmlEncode(in), want = plain_html(in);
      ASSERT_EQ(got, want) << "text " << k << ": " << first_difference(got, want);
    }
  });
}

}  // namespace
}  // namespace brenmoor254::testing
