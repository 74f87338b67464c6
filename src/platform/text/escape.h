#pragma once
// The loop shared by the component's encoders (HtmlEncode, the JavaScript string escape, SQL
// quoting, URL values): runs of characters that need no work are found 16, 32 or 64 at a time (the
// widest loop the processor has, chosen when the library starts) and copied in bulk, and each
// character that does is handed to the encoder, which writes its replacement from a table. The
// output is one string, sized from the input, written without being cleared first and grown at
// most rarely (from the expansion seen so far) when replacements make it longer.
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
//
// An encoder may also have a 64-byte test (AVX-512BW), a bit for each candidate:
//   static uint64_t candidates_mask(__m512i bytes);
// and hand out a DenseTable (below) with
//   const DenseTable& dense_table() const;
// and then the AVX-512 loop writes lone replacements and dense blocks (eight characters at a
// time) from its slots.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <concepts>
#include <initializer_list>
#include <vector>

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
// Room kept free past what is written: one vector block of the widest loop (64 characters), one
// dense run of replacements and one 32-character store of the AVX-512 dense loop.
inline constexpr std::size_t kSlack = 64 + kDenseRun * kMaxReplacement + 32;

// The replacements of every character as 16-byte slots, for the AVX-512 dense loop: the slot of a
// character c is slots[page_of[c >> 8] * 256 + (c & 0xFF)] for c >> 8 below 64, and
// slots[shared * 256 + (c & 0xFF)] above. A slot holds the replacement padded with zeros (the
// character itself when it stays); the slots of the shared page, whose characters all stay, hold
// nothing at all. No replacement holds a U+0000, and U+0000 itself must be replaced. `lead` is a character whose replacement depends on
// the one after it: a block holding it goes through replace().
struct DenseTable {
  struct alignas(16) Slot {
    char16_t text[kMaxReplacement] = {};
  };
  std::vector<Slot> slots;  // whole pages of 256
  uint16_t page_of[64] = {};
  uint16_t shared = 0;
  char16_t lead = 0;
  bool has_lead = false;

  // Builds the table from the replacement of each character (replacement(c, out) writes it and
  // returns its length, 0 for a character that stays itself); `own` are the pages (c >> 8, all
  // below 64) that hold a replacement, every other page keeps its characters.
  template <class R>
  static DenseTable make(std::initializer_list<uint16_t> own, R replacement) {
    // a slot's byte offset is 16 bits: at most 15 pages of the encoder's own and the shared one
    assert(own.size() < 16);
    DenseTable t;
    t.slots.resize((own.size() + 1) * 256);
    t.shared = static_cast<uint16_t>(own.size());
    for (uint16_t& p : t.page_of) p = t.shared;
    uint16_t number = 0;
    for (uint16_t page : own) {
      assert(page < 64);
      t.page_of[page] = number;
      for (unsigned low = 0; low < 256; ++low) {
        Slot& slot = t.slots[number * 256u + low];
        const auto c = static_cast<char16_t>(page << 8 | low);
        if (replacement(c, slot.text) == 0) slot.text[0] = c;
        assert(slot.text[0] != 0);  // an empty slot would drop the character
      }
      ++number;
    }
    return t;
  }
};

// What one replacement wrote and read.
struct Step {
  uint32_t written;
  uint32_t consumed;
};

// The vector loops the encoders use: the widest the processor has, unless a test asks for a
// narrower one (so that every loop can be checked against the plain one on one machine).
enum class Loops { Avx512, Avx2, Sse2, Scalar };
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

// GCC 12's AVX-512 intrinsics start from an undefined vector, which its uninitialised-use warning
// takes for a read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#define BRENMOOR254_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,avx2,bmi,bmi2,popcnt")))

// The candidates of 64 characters, a bit each: the encoder's 64-byte test where it has one, else
// its 32-byte one on each half of the packed block.
template <class E>
BRENMOOR254_AVX512 inline uint64_t candidates_avx512(__m512i lo, __m512i hi) {
  // packus works within 128-bit lanes; the permute puts the 64 bytes back in text order
  const __m512i bytes =
      _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), _mm512_packus_epi16(lo, hi));
  if constexpr (requires { E::candidates_mask(bytes); }) {
    return E::candidates_mask(bytes);
  } else {
    const __m256i f0 = E::candidates(_mm512_castsi512_si256(bytes));
    const __m256i f1 = E::candidates(_mm512_extracti64x4_epi64(bytes, 1));
    return static_cast<uint32_t>(_mm256_movemask_epi8(f0)) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(f1))) << 32;
  }
}

// As copy_plain_avx2, 64 characters at a time. Writes up to 63 characters past what it keeps.
template <class E>
BRENMOOR254_AVX512 std::size_t copy_plain_avx512(const char16_t* s, std::size_t i, std::size_t n, char16_t* out,
                                                 bool& dense) {
  char16_t* const base = out - i;
  while (i + 64 <= n) {
    const __m512i lo = _mm512_loadu_si512(s + i);
    const __m512i hi = _mm512_loadu_si512(s + i + 32);
    _mm512_storeu_si512(base + i, lo);
    _mm512_storeu_si512(base + i + 32, hi);
    const uint64_t mask = candidates_avx512<E>(lo, hi);
    if (mask != 0) {
      dense = __builtin_popcountll(mask) >= 2 * kDense;
      return i + static_cast<std::size_t>(__builtin_ctzll(mask));
    }
    i += 64;
  }
  return copy_plain_avx2<E>(s, i, n, base + i, dense);
}

// The byte offsets in a dense table's slots of eight characters; kept marks those of the shared
// page (characters that stay themselves, whose slots are empty).
BRENMOOR254_AVX512 inline __m128i slot_offsets(__m128i c, __m512i pages_lo, __m512i pages_hi, __m128i shared,
                                               __mmask8& kept) {
  const __m128i high = _mm_srli_epi16(c, 8);
  __m128i offset = _mm512_castsi512_si128(_mm512_permutex2var_epi16(pages_lo, _mm512_zextsi128_si512(high), pages_hi));
  offset = _mm_mask_mov_epi16(offset, _mm_cmpge_epu16_mask(high, _mm_set1_epi16(64)), shared);
  kept = _mm_cmpeq_epi16_mask(offset, shared);
  return _mm_or_si128(offset, _mm_and_si128(_mm_slli_epi16(c, 4), _mm_set1_epi16(0x0FF0)));
}

BRENMOOR254_AVX512 inline __m128i slot_at(const char* slots, unsigned offset) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(slots + offset));
}

// The table loop of an encoder with a dense table, the whole text in one loop: runs of plain
// characters are copied 64 at a time; a lone candidate is written from its slot; a dense stretch
// goes eight characters per step through the slots until 16 plain characters follow one another.
// Keeps (n - i) + kSlack characters of room free, and returns when it has no more (with i and the
// count written so far) or when the text is done.
template <class E>
BRENMOOR254_AVX512 std::size_t fill_avx512(const E& encoder, const char16_t* s, std::size_t& at, std::size_t n,
                                           char16_t* out, std::size_t capacity, std::size_t w) {
  const DenseTable& t = encoder.dense_table();
  const char* const slots = reinterpret_cast<const char*>(t.slots.data());
  // The byte offset of each page's slots, for c >> 8 below 64, in two vectors of 32.
  alignas(64) uint16_t page_offset[64];
  for (int p = 0; p < 64; ++p) page_offset[p] = static_cast<uint16_t>(t.page_of[p] * 256u * sizeof(DenseTable::Slot));
  const __m512i pages_lo = _mm512_load_si512(page_offset), pages_hi = _mm512_load_si512(page_offset + 32);
  const __m128i shared = _mm_set1_epi16(static_cast<short>(t.shared * 256u * sizeof(DenseTable::Slot)));
  const __m128i lead = _mm_set1_epi16(static_cast<short>(t.has_lead ? t.lead : 0));
  const __mmask8 has_lead = t.has_lead ? 0xFF : 0;
  const auto by_table = [&](std::size_t& i, std::size_t end, char16_t*& o) {
    while (i < end) {
      const Step step = encoder.replace(s, i, n, o);
      o += step.written;
      i += step.consumed;
    }
  };

  std::size_t i = at;
  char16_t* o = out + w;
  const auto room = [&] { return capacity - static_cast<std::size_t>(o - out) >= (n - i) + kSlack; };
  while (i + 64 <= n) {
    if (!room()) break;
    const __m512i lo = _mm512_loadu_si512(s + i);
    const __m512i hi = _mm512_loadu_si512(s + i + 32);
    _mm512_storeu_si512(o, lo);
    _mm512_storeu_si512(o + 32, hi);
    const uint64_t mask = candidates_avx512<E>(lo, hi);
    if (mask == 0) {
      i += 64;
      o += 64;
      continue;
    }
    const auto skip = static_cast<std::size_t>(__builtin_ctzll(mask));
    i += skip;
    o += skip;
    if (__builtin_popcountll(mask) < 2 * kDense) {
      // A lone candidate: its slot, or the character itself.
      const char16_t c = s[i];
      if (t.has_lead && c == t.lead) {
        by_table(i, i + 1, o);
        continue;
      }
      __mmask8 kept;
      const __m128i offset = slot_offsets(_mm_set1_epi16(static_cast<short>(c)), pages_lo, pages_hi, shared, kept);
      const __m128i slot = slot_at(slots, static_cast<uint16_t>(_mm_cvtsi128_si32(offset)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), slot);
      if (kept & 1) {
        *o++ = c;
      } else {
        o += __builtin_popcount(_mm_test_epi16_mask(slot, slot));
      }
      ++i;
      continue;
    }
    // A dense stretch, eight characters per step, while the room lasts.
    int plain_steps = 0;
    while (i + 8 <= n && plain_steps < 2 && room()) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      if (_mm_mask_cmpeq_epi16_mask(has_lead, c, lead) != 0) {
        by_table(i, i + 8, o);
        plain_steps = 0;
        continue;
      }
      __mmask8 kept;
      alignas(16) uint16_t off[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(off), slot_offsets(c, pages_lo, pages_hi, shared, kept));
      __m512i a = _mm512_zextsi128_si512(slot_at(slots, off[0]));
      a = _mm512_inserti32x4(a, slot_at(slots, off[1]), 1);
      a = _mm512_inserti32x4(a, slot_at(slots, off[2]), 2);
      a = _mm512_inserti32x4(a, slot_at(slots, off[3]), 3);
      __m512i b = _mm512_zextsi128_si512(slot_at(slots, off[4]));
      b = _mm512_inserti32x4(b, slot_at(slots, off[5]), 1);
      b = _mm512_inserti32x4(b, slot_at(slots, off[6]), 2);
      b = _mm512_inserti32x4(b, slot_at(slots, off[7]), 3);
      if (kept != 0) {
        // a character of the shared page keeps itself: it goes to its slot's first place
        constexpr __mmask32 firsts = 0x01010101;
        const __m512i ca = _mm512_maskz_expand_epi16(firsts, _mm512_zextsi128_si512(c));
        const __m512i cb = _mm512_maskz_expand_epi16(firsts, _mm512_zextsi128_si512(_mm_srli_si128(c, 8)));
        a = _mm512_mask_mov_epi16(a, _mm512_mask_testn_epi16_mask(firsts, a, a), ca);
        b = _mm512_mask_mov_epi16(b, _mm512_mask_testn_epi16_mask(firsts, b, b), cb);
      }
      // every character that is not 0 is written, in order
      const __mmask32 ka = _mm512_test_epi16_mask(a, a), kb = _mm512_test_epi16_mask(b, b);
      const int wa = __builtin_popcount(ka), wb = __builtin_popcount(kb);
      _mm512_storeu_si512(o, _mm512_maskz_compress_epi16(ka, a));
      _mm512_storeu_si512(o + wa, _mm512_maskz_compress_epi16(kb, b));
      o += wa + wb;
      // eight characters that wrote eight were plain
      plain_steps = wa + wb == 8 ? plain_steps + 1 : 0;
      i += 8;
    }
  }
  if (i + 64 > n && room()) {
    // The tail, shorter than a block.
    bool dense = false;
    while (i < n) {
      const std::size_t j = copy_plain_avx2<E>(s, i, n, o, dense);
      o += j - i;
      i = j;
      if (i < n) by_table(i, i + 1, o);
      if (!room()) break;
    }
  }
  at = i;
  return static_cast<std::size_t>(o - out);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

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

// A string made by fill, which writes into a buffer of `capacity` characters whose first `kept`
// ones it wrote before, returns how many are written now and sets `more` to the room it still
// needs (0 when it is done); it is called again with a buffer that much larger, the written
// characters kept. The buffer is not cleared first.
using Fill = std::size_t (*)(void* state, char16_t* buffer, std::size_t capacity, std::size_t kept, std::size_t& more);
std::u16string filled(std::size_t capacity, Fill fill, void* state);

template <class E>
concept HasDenseTable = requires(const E& e) {
  { e.dense_table() } -> std::same_as<const DenseTable&>;
};

// One text being encoded with encoder E, resumable when its output needs more room.
template <class E>
struct Encoding {
  using CopyPlain = std::size_t (*)(const char16_t*, std::size_t, std::size_t, char16_t*, bool&);

  const E& encoder;
  const char16_t* s;
  std::size_t n;
  CopyPlain copy_plain;
  bool wide_dense;  // dense blocks through the AVX-512 table loop
  std::size_t i = 0;

  static std::size_t fill(void* state, char16_t* out, std::size_t capacity, std::size_t w, std::size_t& more) {
    Encoding& e = *static_cast<Encoding*>(state);
    const char16_t* const s = e.s;
    const std::size_t n = e.n;
    std::size_t i = e.i;
#if BRENMOOR254_ESCAPE_X86
    if constexpr (HasDenseTable<E>) {
      if (e.wide_dense) {
        w = fill_avx512(e.encoder, s, i, n, out, capacity, w);
        if (i == n) {
          more = 0;
          return w;
        }
      }
    }
#endif
    while (true) {
      // Room for the rest of the input and the slack is kept free at all times.
      if (capacity - w < (n - i) + kSlack) {
        // Grow by the expansion seen so far, so that a text full of replacements grows about once.
        const double rate = static_cast<double>(w) / static_cast<double>(i);
        more = static_cast<std::size_t>(static_cast<double>(n - i) * rate * 1.25) + (n - i) + 2 * kSlack;
        e.i = i;
        return w;
      }
      bool dense = false;
      const std::size_t j = e.copy_plain(s, i, n, out + w, dense);
      w += j - i;
      i = j;
      if (i == n) {
        more = 0;
        return w;
      }
      // A lone candidate is replaced and the search goes on after it; in a dense block every
      // character goes through the table (plain ones stand for themselves), without branching
      // on where the runs end.
      const std::size_t stop = dense ? std::min(n, i + kDenseRun) : i + 1;
      char16_t* o = out + w;
      while (i < stop) {
        const Step step = e.encoder.replace(s, i, n, o);
        o += step.written;
        i += step.consumed;
      }
      w = static_cast<std::size_t>(o - out);
    }
  }
};

// Encodes the text with encoder E.
template <class E>
std::u16string encode(std::u16string_view in) {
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
  Encoding<E> e{encoder, s, n, copy_plain_scalar<E>, false};
#if BRENMOOR254_ESCAPE_X86
  switch (loops_in_use()) {
    case Loops::Avx512:
      e.copy_plain = copy_plain_avx512<E>;
      e.wide_dense = true;
      break;
    case Loops::Avx2: e.copy_plain = copy_plain_avx2<E>; break;
    case Loops::Sse2: e.copy_plain = copy_plain_sse2<E>; break;
    case Loops::Scalar: break;
  }
#endif
  return filled(n + n / 8 + kSlack, &Encoding<E>::fill, &e);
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
