#pragma once
// The loop shared by the component's encoders (HtmlEncode, the JavaScript string escape, SQL
// quoting, URL values): runs of characters that need no work are found 16 or 32 at a time and
// copied in bulk, and each character that does is handed to the encoder, which writes its
// replacement from a table. The output is one string, sized from the input and grown at most
// rarely (from the expansion seen so far) when replacements make it longer.
//
// An encoder is a struct (made once per text, so that it can hold its tables) with
//   static bool special(char16_t c);        // exact: whether c needs the encoder
//   Step replace(const char16_t* s, std::size_t i, std::size_t n, char16_t* out) const;
//     // writes the replacement of s[i] (at most kMaxReplacement characters, and may store up to
//     // 8 characters whatever it keeps) and returns its length and how many input characters it
//     // stood for (1, or 2 for a pair). In a block dense with candidates it is called for plain
//     // characters too, and then writes the character itself.
// and, on x86-64, the byte tests of its vector loops: characters packed to bytes with unsigned
// saturation (every character from U+0100 becomes 0xFF), a set byte for each candidate:
//   static __m128i candidates(__m128i bytes);
//   __attribute__((target("avx2"))) static __m256i candidates(__m256i bytes);
// A candidate need not be special (replace writes a plain character as it is); a special character
// must be a candidate. Texts of up to kShortText characters go through replace alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>
#define BRENMOOR254_ESCAPE_X86 1
#endif

namespace brenmoor254::text::escape {

inline constexpr std::size_t kMaxReplacement = 8;
// Characters replaced one after another, without looking for runs, once a block is dense.
inline constexpr std::size_t kDenseRun = 32;
inline constexpr int kDense = 4;  // candidates in a 32-character block that make it dense
inline constexpr std::size_t kShortText = 32;  // texts up to this long take the table loop alone

// What one replacement wrote and read.
struct Step {
  uint32_t written;
  uint32_t consumed;
};

// The vector loops the encoders use: the widest the processor has, unless a test asks for a
// narrower one (so that every loop can be checked against the plain one on one machine).
enum class Loops { Avx2, Sse2, Scalar };
Loops best_loops();
void use_loops(Loops loops);  // clipped to what the processor has
Loops loops_in_use();

#if BRENMOOR254_ESCAPE_X86

// Candidate tests of the common kinds: a byte equal to one of Cs; a byte below 0x20 or from 0x80
// (negative as a signed byte, which covers every character from U+0080) or equal to one of Cs.
template <char... Cs>
inline __m128i any_of(__m128i b) {
  __m128i m = _mm_setzero_si128();
  ((m = _mm_or_si128(m, _mm_cmpeq_epi8(b, _mm_set1_epi8(Cs)))), ...);
  return m;
}
template <char... Cs>
__attribute__((target("avx2"))) inline __m256i any_of(__m256i b) {
  __m256i m = _mm256_setzero_si256();
  ((m = _mm256_or_si256(m, _mm256_cmpeq_epi8(b, _mm256_set1_epi8(Cs)))), ...);
  return m;
}
template <char... Cs>
inline __m128i control_high_or(__m128i b) {
  return _mm_or_si128(_mm_cmpgt_epi8(_mm_set1_epi8(0x20), b), any_of<Cs...>(b));
}
template <char... Cs>
__attribute__((target("avx2"))) inline __m256i control_high_or(__m256i b) {
  return _mm256_or_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), b), any_of<Cs...>(b));
}

// Copies s[i..) to out until the first candidate; returns its index (n when none), and whether
// its block holds several candidates (dense: then the loop replaces a block at a time). Writes
// whole blocks: up to 31 characters past what it keeps.
template <class E>
__attribute__((target("avx2"))) std::size_t copy_plain_avx2(const char16_t* s, std::size_t i, std::size_t n,
                                                            char16_t* out, bool& dense) {
  char16_t* const base = out - i;
  while (i + 32 <= n) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(base + i), lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(base + i + 16), hi);
    const __m256i found = E::candidates(_mm256_packus_epi16(lo, hi));
    if (!_mm256_testz_si256(found, found)) {
      // packus works within 128-bit lanes; the permute puts the 32 bytes back in text order
      const auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_permute4x64_epi64(found, 0xD8)));
      dense = __builtin_popcount(mask) >= kDense;
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    i += 32;
  }
  for (; i < n; ++i) {
    if (E::special(s[i])) return i;
    base[i] = s[i];
  }
  return n;
}

template <class E>
std::size_t copy_plain_sse2(const char16_t* s, std::size_t i, std::size_t n, char16_t* out, bool& dense) {
  char16_t* const base = out - i;
  while (i + 16 <= n) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(base + i), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(base + i + 8), hi);
    const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(E::candidates(_mm_packus_epi16(lo, hi))));
    if (mask != 0) {
      dense = __builtin_popcount(mask) >= kDense / 2;
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    i += 16;
  }
  for (; i < n; ++i) {
    if (E::special(s[i])) return i;
    base[i] = s[i];
  }
  return n;
}

#endif

// The portable loop, also the reference the vector loops are tested against.
template <class E>
std::size_t copy_plain_scalar(const char16_t* s, std::size_t i, std::size_t n, char16_t* out, bool&) {
  char16_t* const base = out - i;
  for (; i < n; ++i) {
    if (E::special(s[i])) return i;
    base[i] = s[i];
  }
  return n;
}

// Encodes the text with encoder E.
template <class E>
std::u16string encode(std::u16string_view in) {
  using CopyPlain = std::size_t (*)(const char16_t*, std::size_t, std::size_t, char16_t*, bool&);
  CopyPlain copy_plain = copy_plain_scalar<E>;
#if BRENMOOR254_ESCAPE_X86
  switch (loops_in_use()) {
    case Loops::Avx2: copy_plain = copy_plain_avx2<E>; break;
    case Loops::Sse2: copy_plain = copy_plain_sse2<E>; break;
    case Loops::Scalar: break;
  }
#endif
  const E encoder;
  const char16_t* s = in.data();
  const std::size_t n = in.size();
  if (n <= kShortText) {
    // A short text (most form values) goes through the table into a buffer on the stack, and
    // the result is made at its size.
    char16_t buffer[kShortText * kMaxReplacement + kMaxReplacement];
    char16_t* o = buffer;
    for (std::size_t i = 0; i < n;) {
      const Step step = encoder.replace(s, i, n, o);
      o += step.written;
      i += step.consumed;
    }
    return std::u16string(buffer, static_cast<std::size_t>(o - buffer));
  }
  // Room for the rest of the input, one vector block and one dense run of replacements is kept
  // free at all times.
  constexpr std::size_t kSlack = 32 + kDenseRun * kMaxReplacement;
  std::u16string out;
  out.resize(n + n / 8 + kSlack);
  std::size_t i = 0, w = 0;
  while (true) {
    bool dense = false;
    const std::size_t j = copy_plain(s, i, n, out.data() + w, dense);
    w += j - i;
    i = j;
    if (i == n) break;
    // A lone candidate is replaced and the search goes on after it; in a dense block every
    // character goes through the table (plain ones stand for themselves), without branching
    // on where the runs end.
    const std::size_t stop = dense ? std::min(n, i + kDenseRun) : i + 1;
    char16_t* const start = out.data() + w;
    char16_t* o = start;
    while (i < stop) {
      const Step step = encoder.replace(s, i, n, o);
      o += step.written;
      i += step.consumed;
    }
    w += static_cast<std::size_t>(o - start);
    if (out.size() - w < (n - i) + kSlack) {
      // Grow by the expansion seen so far, so that a text full of replacements grows about once.
      const double rate = static_cast<double>(w) / static_cast<double>(i);
      out.resize(w + static_cast<std::size_t>(static_cast<double>(n - i) * rate * 1.25) + (n - i) + 2 * kSlack);
    }
  }
  out.resize(w);
  return out;
}

// A replacement table entry: up to 8 characters, written with one 16-byte store. An entry that
// keeps its character has text[0] 0 and keep 0xFFFF, so that text[0] | (c & keep) is the first
// character either way, without a branch.
struct Replacement {
  char16_t text[kMaxReplacement] = {};
  uint8_t length = 0;
  bool pair = false;  // the encoder looks at the next character too
  char16_t keep = 0;
};

inline Step put(const Replacement& r, char16_t* out) {
  std::memcpy(out, r.text, sizeof r.text);
  return {r.length, 1};
}

}  // namespace brenmoor254::text::escape
