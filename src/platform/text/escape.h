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
// time) from its slots. An encoder whose replacements are numeric entities and a few named ones
// may also hand out an EntityTable (below) with
//   const EntityTable& entity_table() const;
// and then the dense blocks go 32 characters at a time, spelled in registers.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <concepts>
#include <initializer_list>
#include <utility>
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

// The replacements of an encoder whose replacements are numeric entities ("&#" code ";", code
// 0..255 in decimal) and a few named ones, for the AVX-512 entity loop, which spells 32 characters'
// replacements at a time in registers: a character below U+0100 has a class byte (0: stays,
// 1: the numeric entity of its own code, 2 + e: named entity e); a character from U+0100 with a
// numeric entity is found in a hashed table of 64 (its slot is the top six bits of the low 16 bits
// of c * multiplier), every other one stays. `usable` is false when the encoder's replacements do
// not fit this shape (the loop is then not used).
struct EntityTable {
  static constexpr int kNamed = 4;        // named entities, each of at most kLevels characters
  static constexpr int kLevels = 6;       // the longest replacement ("&#255;")
  alignas(64) uint8_t low_class[256] = {};
  alignas(64) char16_t named[kLevels][32] = {};  // named[k][e]: character k of named entity e
  alignas(64) uint16_t named_length[32] = {};
  alignas(64) char16_t key[64] = {};  // 0 marks an empty slot (no character from U+0100 is 0)
  alignas(64) uint16_t code[64] = {};
  uint16_t multiplier = 0;
  bool usable = false;
  // The same in bytes, for blocks whose characters are all below U+0100 or have a numeric entity:
  // the named entities' characters in pairs of columns (named_pair[p][e] is character 2p of entity
  // e, named_pair[p][8 + e] character 2p + 1), their lengths, the tens and units digits of 0..99,
  // and (1 << length) - 1 for each length.
  alignas(64) uint8_t named_pair[kLevels / 2][64] = {};
  alignas(64) uint8_t named_length_byte[64] = {};
  alignas(64) uint8_t tens_digit[128] = {};
  alignas(64) uint8_t units_digit[128] = {};
  alignas(64) uint8_t length_bits[64] = {};

  static unsigned slot_of(char16_t c, uint16_t multiplier) {
    return static_cast<uint16_t>(static_cast<uint16_t>(c) * multiplier) >> 10;
  }

  // The code of a numeric entity written the one way ("&#" decimal without leading zeros ";"),
  // or -1 for any other text.
  static int numeric_code(const char16_t* text, int length) {
    if (length < 4 || text[0] != u'&' || text[1] != u'#' || text[length - 1] != u';') return -1;
    int code = 0;
    for (int k = 2; k < length - 1; ++k) {
      if (text[k] < u'0' || text[k] > u'9') return -1;
      code = code * 10 + (text[k] - u'0');
    }
    if (length - 3 > 1 && text[2] == u'0') return -1;
    return code <= 255 ? code : -1;
  }

  // Builds the table from the replacement of each character of the pages `own` (replacement(c,
  // out) writes it and returns its length, 0 for a character that stays itself); every character
  // of the other pages stays.
  template <class R>
  static EntityTable make(std::initializer_list<uint16_t> own, R replacement) {
    EntityTable t;
    std::vector<std::pair<char16_t, uint16_t>> high;
    int named = 0;
    bool fits = true;
    for (uint16_t page : own) {
      for (unsigned low = 0; low < 256; ++low) {
        const auto c = static_cast<char16_t>(page << 8 | low);
        char16_t text[kMaxReplacement] = {};
        const int length = replacement(c, text);
        if (length == 0) continue;
        const int code = numeric_code(text, length);
        if (c < 0x100 && code == c) {
          t.low_class[c] = 1;
        } else if (c >= 0x100 && code >= 0) {
          high.emplace_back(c, static_cast<uint16_t>(code));
        } else if (c < 0x100 && length <= kLevels && named < kNamed) {
          t.low_class[c] = static_cast<uint8_t>(2 + named);
          for (int k = 0; k < length; ++k) t.named[k][named] = text[k];
          t.named_length[named] = static_cast<uint16_t>(length);
          ++named;
        } else {
          fits = false;
        }
      }
    }
    for (int e = 0; e < named; ++e) {
      for (int k = 0; k < kLevels; ++k) {
        fits = fits && t.named[k][e] < 0x80;
        t.named_pair[k / 2][(k % 2) * 8 + e] = static_cast<uint8_t>(t.named[k][e]);
      }
      t.named_length_byte[e] = static_cast<uint8_t>(t.named_length[e]);
    }
    for (int x = 0; x < 100; ++x) {
      t.tens_digit[x] = static_cast<uint8_t>('0' + x / 10);
      t.units_digit[x] = static_cast<uint8_t>('0' + x % 10);
    }
    for (int l = 0; l <= kLevels; ++l) t.length_bits[l] = static_cast<uint8_t>((1u << l) - 1);
    if (!fits || high.size() > 64) return t;
    // The first multiplier that gives every character from U+0100 a slot of its own.
    for (uint32_t m = 1; m < 0x10000; m += 2) {
      uint64_t taken = 0;
      bool distinct = true;
      for (const auto& [c, code] : high) {
        const uint64_t bit = uint64_t{1} << slot_of(c, static_cast<uint16_t>(m));
        distinct = distinct && (taken & bit) == 0;
        taken |= bit;
      }
      if (!distinct) continue;
      t.multiplier = static_cast<uint16_t>(m);
      for (const auto& [c, code] : high) {
        t.key[slot_of(c, t.multiplier)] = c;
        t.code[slot_of(c, t.multiplier)] = code;
      }
      t.usable = true;
      break;
    }
    return t;
  }
};

template <class E>
concept HasEntityTable = requires(const E& e) {
  { e.entity_table() } -> std::same_as<const EntityTable&>;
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
// The entity loop's byte tables take VBMI's byte permutes as well.
#define BRENMOOR254_AVX512_VBMI \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx2,bmi,bmi2,popcnt")))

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

// The characters of c from U+0100 (`high`) that have a numeric entity, found in the table's hashed
// slots: returns which they are, and sets code to c with each of them replaced by its code.
BRENMOOR254_AVX512_VBMI __attribute__((always_inline)) inline __mmask32 numeric_codes(const EntityTable& t, __m512i c,
                                                                                      __mmask32 high, __m512i& code) {
  const __m512i slot =
      _mm512_srli_epi16(_mm512_mullo_epi16(c, _mm512_set1_epi16(static_cast<short>(t.multiplier))), 10);
  const auto* keys = reinterpret_cast<const __m512i*>(t.key);
  const auto* codes = reinterpret_cast<const __m512i*>(t.code);
  const __mmask32 hit = _mm512_mask_cmpeq_epi16_mask(
      high, _mm512_permutex2var_epi16(_mm512_load_si512(keys), slot, _mm512_load_si512(keys + 1)), c);
  code = _mm512_mask_mov_epi16(c, hit, _mm512_permutex2var_epi16(_mm512_load_si512(codes), slot,
                                                                  _mm512_load_si512(codes + 1)));
  return hit;
}

// The replacements of the 32 characters at s, written at o from an entity table; returns how many
// characters it wrote, or -1 (and writes nothing) when the block holds `lead` (with has_lead set),
// whose replacement depends on the character after it. Every character's replacement is spelled
// in registers as six columns (column k holds character k of each replacement); the columns are
// then laid out eight lanes a character, four characters a vector, and the lanes past each
// replacement's end are squeezed out. Writes up to 32 characters past what it returns.
BRENMOOR254_AVX512_VBMI __attribute__((always_inline)) inline int entity_block(const EntityTable& t,
                                                                               const char16_t* s, char16_t* o,
                                                                               __m512i lead, __mmask32 has_lead) {
  const __m512i c = _mm512_loadu_si512(s);
  if (_mm512_mask_cmpeq_epi16_mask(has_lead, c, lead) != 0) return -1;
  const __m512i one = _mm512_set1_epi16(1), two = _mm512_set1_epi16(2);
  const __mmask32 high = _mm512_cmpgt_epu16_mask(c, _mm512_set1_epi16(0xFF));
  // the class bytes of characters below U+0100: two 128-byte tables, by the low byte's top bit
  const __m512i low = _mm512_zextsi256_si512(_mm512_cvtepi16_epi8(c));
  const auto* lc = reinterpret_cast<const __m512i*>(t.low_class);
  const __m512i class_lo = _mm512_permutex2var_epi8(_mm512_load_si512(lc), low, _mm512_load_si512(lc + 1));
  const __m512i class_hi = _mm512_permutex2var_epi8(_mm512_load_si512(lc + 2), low, _mm512_load_si512(lc + 3));
  const __m512i class8 = _mm512_mask_blend_epi8(_mm512_movepi8_mask(low), class_lo, class_hi);
  const __m512i cls = _mm512_maskz_cvtepu8_epi16(~high, _mm512_castsi512_si256(class8));
  // characters from U+0100: a numeric entity where the hashed table has them
  __m512i code;
  const __mmask32 hit = numeric_codes(t, c, high, code);
  const __mmask32 numeric = _mm512_cmpeq_epi16_mask(cls, one) | hit;
  const __mmask32 named = _mm512_cmpge_epu16_mask(cls, two);
  const __m512i entity = _mm512_sub_epi16(cls, two);
  // lengths: 1 for a character that stays, "&#" and ";" and one to three digits, a named one's own
  const __mmask32 tens = _mm512_cmpge_epu16_mask(code, _mm512_set1_epi16(10));
  const __mmask32 hundreds = _mm512_cmpge_epu16_mask(code, _mm512_set1_epi16(100));
  __m512i len = _mm512_mask_mov_epi16(one, numeric, _mm512_set1_epi16(4));
  len = _mm512_mask_add_epi16(len, numeric & tens, len, one);
  len = _mm512_mask_add_epi16(len, numeric & hundreds, len, one);
  len = _mm512_mask_permutexvar_epi16(len, named, entity, _mm512_load_si512(t.named_length));
  // the decimal digits of the code (below 256: x * 656 >> 16 is x / 100, x * 6554 >> 16 is x / 10)
  const __m512i zero_char = _mm512_set1_epi16(u'0');
  const __m512i d100 = _mm512_mulhi_epu16(code, _mm512_set1_epi16(656));
  const __m512i rest = _mm512_sub_epi16(code, _mm512_mullo_epi16(d100, _mm512_set1_epi16(100)));
  const __m512i d10 = _mm512_mulhi_epu16(rest, _mm512_set1_epi16(6554));
  const __m512i d1 = _mm512_sub_epi16(rest, _mm512_mullo_epi16(d10, _mm512_set1_epi16(10)));
  const __m512i h = _mm512_add_epi16(d100, zero_char), te = _mm512_add_epi16(d10, zero_char),
                on = _mm512_add_epi16(d1, zero_char);
  const __m512i semi = _mm512_set1_epi16(u';');
  // the six columns
  __m512i v0 = _mm512_mask_mov_epi16(c, numeric, _mm512_set1_epi16(u'&'));
  __m512i v1 = _mm512_set1_epi16(u'#');
  __m512i v2 = _mm512_mask_mov_epi16(_mm512_mask_mov_epi16(on, tens, te), hundreds, h);
  __m512i v3 = _mm512_mask_mov_epi16(_mm512_mask_mov_epi16(semi, tens, on), hundreds, te);
  __m512i v4 = _mm512_mask_mov_epi16(semi, hundreds, on);
  __m512i v5 = semi;
  if (named != 0) {
    const auto* nt = reinterpret_cast<const __m512i*>(t.named);
    v0 = _mm512_mask_permutexvar_epi16(v0, named, entity, _mm512_load_si512(nt));
    v1 = _mm512_mask_permutexvar_epi16(v1, named, entity, _mm512_load_si512(nt + 1));
    v2 = _mm512_mask_permutexvar_epi16(v2, named, entity, _mm512_load_si512(nt + 2));
    v3 = _mm512_mask_permutexvar_epi16(v3, named, entity, _mm512_load_si512(nt + 3));
    v4 = _mm512_mask_permutexvar_epi16(v4, named, entity, _mm512_load_si512(nt + 4));
    v5 = _mm512_mask_permutexvar_epi16(v5, named, entity, _mm512_load_si512(nt + 5));
  }
  // the lanes each replacement keeps, eight bits a character: (1 << len) - 1
  alignas(32) uint32_t keep[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(keep),
                     _mm512_cvtepi16_epi8(_mm512_sub_epi16(_mm512_sllv_epi16(one, len), one)));
  // lane 8j + k of a vector takes column k of character j: columns in pairs, (0, 1), (2, 3), (4, 5)
  const __m512i pick = _mm512_set_epi16(35, 3, 35, 3, 35, 3, 35, 3, 34, 2, 34, 2, 34, 2, 34, 2, 33, 1, 33, 1, 33, 1,
                                        33, 1, 32, 0, 32, 0, 32, 0, 32, 0);
  char16_t* p = o;
#pragma GCC unroll 8
  for (int q = 0; q < 8; ++q) {
    const __m512i index = _mm512_add_epi16(pick, _mm512_set1_epi16(static_cast<short>(4 * q)));
    __m512i lanes = _mm512_permutex2var_epi16(v0, index, v1);
    lanes = _mm512_mask_mov_epi16(lanes, 0x0C0C0C0C, _mm512_permutex2var_epi16(v2, index, v3));
    lanes = _mm512_mask_mov_epi16(lanes, 0x30303030, _mm512_permutex2var_epi16(v4, index, v5));
    _mm512_storeu_si512(p, _mm512_maskz_compress_epi16(keep[q], lanes));
    p += __builtin_popcount(keep[q]);
  }
  return static_cast<int>(p - o);
}

// Of the 64 bytes b (a character each, its code where it has a numeric entity from U+0100; `hit`
// marks those): each one's class, the decimal digits of its code and the length of its
// replacement, as the byte loops below spell them.
struct EntityLanes {
  __m512i entity, d10, d1, d100, len;
  __mmask64 numeric, named, tens, hundreds;
};

BRENMOOR254_AVX512_VBMI __attribute__((always_inline)) inline EntityLanes entity_lanes(const EntityTable& t, __m512i b,
                                                                                       __mmask64 hit) {
  const auto* lc = reinterpret_cast<const __m512i*>(t.low_class);
  const __m512i class_lo = _mm512_permutex2var_epi8(_mm512_load_si512(lc), b, _mm512_load_si512(lc + 1));
  const __m512i class_hi = _mm512_permutex2var_epi8(_mm512_load_si512(lc + 2), b, _mm512_load_si512(lc + 3));
  const __m512i one = _mm512_set1_epi8(1);
  __m512i cls = _mm512_mask_blend_epi8(_mm512_movepi8_mask(b), class_lo, class_hi);
  cls = _mm512_mask_mov_epi8(cls, hit, one);
  const __mmask64 numeric = _mm512_cmpeq_epi8_mask(cls, one);
  const __mmask64 named = _mm512_cmpge_epu8_mask(cls, _mm512_set1_epi8(2));
  const __mmask64 tens = _mm512_cmpge_epu8_mask(b, _mm512_set1_epi8(10));
  const __mmask64 hundreds = _mm512_cmpge_epu8_mask(b, _mm512_set1_epi8(100));
  const __mmask64 two_hundreds = _mm512_cmpge_epu8_mask(b, _mm512_set1_epi8(static_cast<char>(200)));
  const __m512i hundred = _mm512_set1_epi8(100);
  __m512i rest = _mm512_mask_sub_epi8(b, hundreds, b, hundred);
  rest = _mm512_mask_sub_epi8(rest, two_hundreds, rest, hundred);
  const auto* td = reinterpret_cast<const __m512i*>(t.tens_digit);
  const auto* ud = reinterpret_cast<const __m512i*>(t.units_digit);
  const __m512i d10 = _mm512_permutex2var_epi8(_mm512_load_si512(td), rest, _mm512_load_si512(td + 1));
  const __m512i d1 = _mm512_permutex2var_epi8(_mm512_load_si512(ud), rest, _mm512_load_si512(ud + 1));
  __m512i d100 = _mm512_mask_add_epi8(_mm512_set1_epi8('0'), hundreds, _mm512_set1_epi8('0'), one);
  d100 = _mm512_mask_add_epi8(d100, two_hundreds, d100, one);
  __m512i len = _mm512_mask_mov_epi8(one, numeric, _mm512_set1_epi8(4));
  len = _mm512_mask_add_epi8(len, numeric & tens, len, one);
  len = _mm512_mask_add_epi8(len, numeric & hundreds, len, one);
  const __m512i entity = _mm512_sub_epi8(cls, _mm512_set1_epi8(2));
  if (named != 0) len = _mm512_mask_permutexvar_epi8(len, named, entity, _mm512_load_si512(t.named_length_byte));
  return {entity, d10, d1, d100, len, numeric, named, tens, hundreds};
}

// The 64-character entity loop runs in three steps, each block of 64 characters one step behind
// the next: its characters narrowed to bytes (entity_narrow64), its replacements spelled as
// columns (entity_columns64), then laid out and written (entity_write64). Each block's work is one
// long chain of dependent steps; with three blocks in hand at every step (entity_run64) the
// processor overlaps their chains instead of waiting for each.

// The 64 characters at s as bytes (a character's code where it has a numeric entity from U+0100;
// `hit` marks those). status is -1 when the block holds `lead` (with has_lead set) and -2 when it
// holds a character from U+0100 that stays (which a byte cannot hold).
struct EntityNarrow {
  __m512i b;
  __mmask64 hit;
  int status;
};

BRENMOOR254_AVX512_VBMI __attribute__((always_inline)) inline EntityNarrow entity_narrow64(const EntityTable& t,
                                                                                           const char16_t* s,
                                                                                           __m512i lead,
                                                                                           __mmask32 has_lead) {
  const __m512i c0 = _mm512_loadu_si512(s), c1 = _mm512_loadu_si512(s + 32);
  if ((_mm512_mask_cmpeq_epi16_mask(has_lead, c0, lead) | _mm512_mask_cmpeq_epi16_mask(has_lead, c1, lead)) != 0)
    return {_mm512_setzero_si512(), 0, -1};
  const __m512i ff = _mm512_set1_epi16(0xFF);
  const __mmask32 high0 = _mm512_cmpgt_epu16_mask(c0, ff), high1 = _mm512_cmpgt_epu16_mask(c1, ff);
  __m512i code0 = c0, code1 = c1;
  __mmask64 hit = 0;
  if ((high0 | high1) != 0) {
    const __mmask32 hit0 = numeric_codes(t, c0, high0, code0), hit1 = numeric_codes(t, c1, high1, code1);
    if (hit0 != high0 || hit1 != high1) return {_mm512_setzero_si512(), 0, -2};
    hit = static_cast<__mmask64>(hit0) | static_cast<__mmask64>(hit1) << 32;
  }
  // the low byte of each character: one permute of the two vectors' bytes
  alignas(64) static constexpr uint8_t kLowBytes[64] = {
      0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42,
      44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 64, 66, 68, 70, 72, 74, 76, 78, 80, 82, 84, 86,
      88, 90, 92, 94, 96, 98, 100, 102, 104, 106, 108, 110, 112, 114, 116, 118, 120, 122, 124, 126};
  const __m512i b = _mm512_permutex2var_epi8(code0, _mm512_load_si512(kLowBytes), code1);
  return {b, hit, 0};
}

// The replacements of a narrowed block as six columns (column k holds character k of each
// replacement), regrouped so that one 128-byte table holds all six columns of 16 characters:
// low[g] holds columns 0 to 3 of characters 16g..16g+15 (16 bytes a column), high[g / 2] columns
// 4 and 5 of characters 32(g / 2)..32(g / 2)+31; keep has (1 << length) - 1 in each character's byte,
// count the sum of the lengths of each eight characters (a 64-bit lane each), and long_eights
// marks the eights whose replacements are longer than 32 characters.
struct EntityColumns {
  __m512i low[4];
  __m512i high[2];
  __m512i keep;
  __m512i count;
  __mmask8 long_eights;
};

BRENMOOR254_AVX512_VBMI __attribute__((always_inline)) inline EntityColumns entity_columns64(const EntityTable& t,
                                                                                             const EntityNarrow& in) {
  const __m512i b = in.b;
  const auto [entity, d10, d1, d100, len, numeric, named, tens, hundreds] = entity_lanes(t, b, in.hit);
  const __m512i semi = _mm512_set1_epi8(';');
  __m512i v0 = _mm512_mask_mov_epi8(b, numeric, _mm512_set1_epi8('&'));
  __m512i v1 = _mm512_set1_epi8('#');
  __m512i v2 = _mm512_mask_mov_epi8(_mm512_mask_mov_epi8(d1, tens, d10), hundreds, d100);
  __m512i v3 = _mm512_mask_mov_epi8(_mm512_mask_mov_epi8(semi, tens, d1), hundreds, d10);
  __m512i v4 = _mm512_mask_mov_epi8(semi, hundreds, d1);
  __m512i v5 = semi;
  if (named != 0) {
    const auto* np = reinterpret_cast<const __m512i*>(t.named_pair);
    const __m512i odd = _mm512_add_epi8(entity, _mm512_set1_epi8(8));
    const __m512i n01 = _mm512_load_si512(np), n23 = _mm512_load_si512(np + 1), n45 = _mm512_load_si512(np + 2);
    v0 = _mm512_mask_permutexvar_epi8(v0, named, entity, n01);
    v1 = _mm512_mask_permutexvar_epi8(v1, named, odd, n01);
    v2 = _mm512_mask_permutexvar_epi8(v2, named, entity, n23);
    v3 = _mm512_mask_permutexvar_epi8(v3, named, odd, n23);
    v4 = _mm512_mask_permutexvar_epi8(v4, named, entity, n45);
    v5 = _mm512_mask_permutexvar_epi8(v5, named, odd, n45);
  }
  // the 16-byte quarters of columns 0 to 3 transposed, and columns 4 and 5 by halves
  const __m512i t0 = _mm512_shuffle_i64x2(v0, v1, 0x44), t1 = _mm512_shuffle_i64x2(v2, v3, 0x44);
  const __m512i t2 = _mm512_shuffle_i64x2(v0, v1, 0xEE), t3 = _mm512_shuffle_i64x2(v2, v3, 0xEE);
  const __m512i count = _mm512_sad_epu8(len, _mm512_setzero_si512());
  return {{_mm512_shuffle_i64x2(t0, t1, 0x88), _mm512_shuffle_i64x2(t0, t1, 0xDD), _mm512_shuffle_i64x2(t2, t3, 0x88),
           _mm512_shuffle_i64x2(t2, t3, 0xDD)},
          {_mm512_shuffle_i64x2(v4, v5, 0x44), _mm512_shuffle_i64x2(v4, v5, 0xEE)},
          _mm512_permutexvar_epi8(len, _mm512_load_si512(t.length_bits)),
          count,
          _mm512_cmpgt_epu64_mask(count, _mm512_set1_epi64(32))};
}

// Where lane 8j + k of the vector for characters 8q..8q+7 is found in the table of their 16
// characters (low | high): column k of character 8(q % 2) + j of the group.
struct EntityPicks {
  alignas(64) uint8_t index[4][64];
  constexpr EntityPicks() : index{} {
    for (int q = 0; q < 4; ++q) {
      const int h = q % 2, g = q / 2;
      for (int j = 0; j < 8; ++j) {
        for (int k = 0; k < 8; ++k) {
          const int at = 8 * h + j;
          index[q][8 * j + k] = static_cast<uint8_t>(k < 4 ? 16 * k + at : 64 + 32 * (k % 2) + 16 * g + at);
        }
      }
    }
  }
};
inline constexpr EntityPicks kEntityPicks;

// Writes a block's replacements at o and returns how many characters they are: eight characters
// at a time, lane 8j + k of a vector takes column k of character j, the lanes past each
// replacement's end are squeezed out and the bytes left widened to characters (a second half
// only where the eight's replacements are longer than 32). Writes up to 32 characters past what
// it returns.
template <bool Long>
BRENMOOR254_AVX512_VBMI __attribute__((always_inline)) inline char16_t* entity_write_eights(const EntityColumns& in,
                                                                                         char16_t* p) {
  // the lane masks and counts are read back from memory, the masks straight into mask registers
  alignas(64) uint64_t keep[8];
  alignas(64) uint64_t count[8];
  _mm512_store_si512(keep, in.keep);
  _mm512_store_si512(count, in.count);
  asm("" : : "m"(keep), "m"(count));
#pragma GCC unroll 8
  for (int q = 0; q < 8; ++q) {
    const __m512i lanes =
        _mm512_permutex2var_epi8(in.low[q / 2], _mm512_load_si512(kEntityPicks.index[q % 4]), in.high[q / 4]);
    const __mmask64 k = _load_mask64(reinterpret_cast<__mmask64*>(keep + q));
    const __m512i packed = _mm512_mask_compress_epi8(lanes, k, lanes);
    _mm512_storeu_si512(p, _mm512_cvtepu8_epi16(_mm512_castsi512_si256(packed)));
    if (Long && (in.long_eights >> q & 1) != 0)
      _mm512_storeu_si512(p + 32, _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(packed, 1)));
    p += count[q];
  }
  return p;
}

BRENMOOR254_AVX512_VBMI __attribute__((always_inline)) inline int entity_write64(const EntityColumns& in,
                                                                                 char16_t* o) {
  char16_t* const p = in.long_eights == 0 ? entity_write_eights<false>(in, o) : entity_write_eights<true>(in, o);
  return static_cast<int>(p - o);
}

// Why entity_run64 stopped: after a block of plain characters (written), before a block that
// holds the lead character or a character from U+0100 that stays (not written), or short of room
// or of text.
enum class EntityRunEnd { plain, lead, stays, room, text };

// The block at s[from], or one marked as past the text (status 1) when the text does not hold it
// whole (the last whole block is narrowed instead, so that no branch is taken on it).
BRENMOOR254_AVX512_VBMI __attribute__((always_inline)) inline EntityNarrow entity_narrow_at(
    const EntityTable& t, const char16_t* s, std::size_t from, std::size_t last, __m512i lead, __mmask32 has_lead) {
  EntityNarrow b = entity_narrow64(t, s + std::min(from, last), lead, has_lead);
  if (from > last) b.status = 1;
  return b;
}

// The 64-character blocks from s[i] on, three at a time (see above), while the room lasts (as
// fill_avx512 keeps it: (n - i) + kSlack characters free before each block, enough for the
// longest replacements of 64 characters and the 32 written past them).
static_assert(64 * EntityTable::kLevels + 32 <= 64 + kSlack);
BRENMOOR254_AVX512_VBMI __attribute__((always_inline)) inline EntityRunEnd entity_run64(
    const EntityTable& t, const char16_t* s, std::size_t& at, std::size_t n, char16_t*& at_out, char16_t* out,
    std::size_t capacity, __m512i lead, __mmask32 has_lead) {
  std::size_t i = at;
  char16_t* o = at_out;
  const std::size_t last = n - 64;  // where the last block the text holds whole starts
  const EntityNarrow first = entity_narrow64(t, s + i, lead, has_lead);
  if (first.status != 0) return first.status == -1 ? EntityRunEnd::lead : EntityRunEnd::stays;
  EntityColumns current = entity_columns64(t, first);
  EntityNarrow next = entity_narrow_at(t, s, i + 64, last, lead, has_lead);
  EntityRunEnd end;
  while (true) {
    // spelled whatever the next block's status (a block that is not written costs one step)
    const EntityNarrow after = entity_narrow_at(t, s, i + 128, last, lead, has_lead);
    const EntityColumns following = entity_columns64(t, next);
    if (capacity - static_cast<std::size_t>(o - out) < (n - i) + kSlack) {
      end = EntityRunEnd::room;
      break;
    }
    const int written = entity_write64(current, o);
    o += written;
    i += 64;
    if (written == 64) {
      end = EntityRunEnd::plain;
      break;
    }
    if (next.status != 0) {
      end = next.status == -1 ? EntityRunEnd::lead : next.status == -2 ? EntityRunEnd::stays : EntityRunEnd::text;
      break;
    }
    current = following;
    next = after;
  }
  at = i;
  at_out = o;
  return end;
}

// The dense stretch of the entity loop from s[i], while the room lasts (as fill_avx512 keeps
// it): 64 characters a step where they are there, else 32. Returns true when it stopped after a
// block of plain characters (the stretch is over), false when the text or the room ran short or
// the next block holds the lead character.
BRENMOOR254_AVX512_VBMI __attribute__((noinline)) inline bool entity_stretch(const EntityTable& t, const char16_t* s,
                                                                        std::size_t& at, std::size_t n,
                                                                        char16_t*& at_out, char16_t* out,
                                                                        std::size_t capacity, __m512i lead,
                                                                        __mmask32 has_lead) {
  std::size_t i = at;
  char16_t* o = at_out;
  bool plain = false;
  while (i + 32 <= n && capacity - static_cast<std::size_t>(o - out) >= (n - i) + kSlack) {
    int written;
    std::size_t step;
    if (i + 64 <= n) {
      const EntityRunEnd end = entity_run64(t, s, i, n, o, out, capacity, lead, has_lead);
      if (end == EntityRunEnd::plain) {
        plain = true;
        break;
      }
      if (end == EntityRunEnd::lead) break;
      if (end != EntityRunEnd::stays) continue;
      // a block with a character from U+0100 that stays goes by its two halves in characters,
      // room permitting (the run may have used it up)
      if (capacity - static_cast<std::size_t>(o - out) < (n - i) + kSlack) break;
      const int first = entity_block(t, s + i, o, lead, has_lead);
      o += first;
      const int second = entity_block(t, s + i + 32, o, lead, has_lead);
      o += second;
      written = first + second;
      step = 64;
    } else {
      written = entity_block(t, s + i, o, lead, has_lead);
      if (written < 0) break;
      o += written;
      step = 32;
    }
    i += step;
    if (written == static_cast<int>(step)) {
      plain = true;
      break;
    }
  }
  at = i;
  at_out = o;
  return plain;
}

// The table loop of an encoder with a dense table, the whole text in one loop: runs of plain
// characters are copied 64 at a time; a lone candidate is written from its slot; a dense stretch
// goes eight characters per step through the slots until 16 plain characters follow one another.
// Keeps (n - i) + kSlack characters of room free, and returns when it has no more (with i and the
// count written so far) or when the text is done.
//
// With an entity table, a dense block from `entities_from` on is left to the entity loop: the
// loop returns with `to_entities` set and i at that block (so that no call is made from inside
// this loop, whose constants stay in registers).
template <class E>
BRENMOOR254_AVX512 std::size_t fill_runs_avx512(const E& encoder, const char16_t* s, std::size_t& at, std::size_t n,
                                                char16_t* out, std::size_t capacity, std::size_t w,
                                                std::size_t entities_from, bool& to_entities) {
  const DenseTable& t = encoder.dense_table();
  const char* const slots = reinterpret_cast<const char*>(t.slots.data());
  // The byte offset of each page's slots, for c >> 8 below 64, in two vectors of 32.
  alignas(64) uint16_t page_offset[64];
  for (int p = 0; p < 64; ++p) page_offset[p] = static_cast<uint16_t>(t.page_of[p] * 256u * sizeof(DenseTable::Slot));
  const __m512i pages_lo = _mm512_load_si512(page_offset), pages_hi = _mm512_load_si512(page_offset + 32);
  const __m128i shared = _mm_set1_epi16(static_cast<short>(t.shared * 256u * sizeof(DenseTable::Slot)));
  const __m128i lead = _mm_set1_epi16(static_cast<short>(t.has_lead ? t.lead : 0));
  const __mmask8 has_lead = t.has_lead ? 0xFF : 0;
  bool entities_usable = false;
  if constexpr (HasEntityTable<E>) entities_usable = encoder.entity_table().usable;
  to_entities = false;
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
    // A dense stretch, 32 characters per step through the entity table where the encoder has
    // one, else eight per step, while the room lasts.
    int plain_steps = 0;
    while (i + 8 <= n && plain_steps < 2 && room()) {
      if (entities_usable && i + 32 <= n && i >= entities_from) {
        to_entities = true;
        at = i;
        return static_cast<std::size_t>(o - out);
      }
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

// The table loop, and the entity loop for the dense stretches where the encoder has an entity
// table. After a stretch that stopped before a block holding the lead character, that block goes
// through the table loop.
template <class E>
BRENMOOR254_AVX512 std::size_t fill_avx512(const E& encoder, const char16_t* s, std::size_t& at, std::size_t n,
                                           char16_t* out, std::size_t capacity, std::size_t w) {
  std::size_t entities_from = 0;
  while (true) {
    bool to_entities = false;
    w = fill_runs_avx512(encoder, s, at, n, out, capacity, w, entities_from, to_entities);
    if constexpr (HasEntityTable<E>) {
      if (!to_entities) return w;
      const DenseTable& t = encoder.dense_table();
      char16_t* o = out + w;
      const std::size_t from = at;
      const bool plain = entity_stretch(encoder.entity_table(), s, at, n, o, out, capacity,
                                        _mm512_set1_epi16(static_cast<short>(t.has_lead ? t.lead : 0)),
                                        t.has_lead ? 0xFFFFFFFFu : 0);
      w = static_cast<std::size_t>(o - out);
      // a stretch that stopped at once (before a lead, or short of room or text) leaves its next
      // block to the table loop
      entities_from = !plain && at == from ? at + 32 : 0;
    } else {
      (void)to_entities;
      return w;
    }
  }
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
