#include "reports/cMD5.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace brenmoor254::reports {

namespace {

// The additive constants and per-step rotation amounts of RFC 1321.
constexpr std::array<uint32_t, 64> K = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr std::array<int, 16> S = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

constexpr uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// Step I of the compression. The roles of the four state words rotate by one each step, so the
// word indices are computed at compile time and the whole round unrolls into register moves.
template <std::size_t I>
inline void step(uint32_t (&v)[4], const uint32_t (&m)[16]) {
  constexpr std::size_t r = I % 4;
  constexpr std::size_t ia = (4 - r) % 4, ib = (5 - r) % 4, ic = (6 - r) % 4, id = (7 - r) % 4;
  const uint32_t b = v[ib], c = v[ic], d = v[id];
  // The round functions in the forms that put the fewest operations after b, the word the previous
  // step has just computed: F = d ^ (b & (c ^ d)); G's two terms share no bit, so they are added one
  // after the other and c & ~d goes in before b is known.
  uint32_t a = v[ia] + K[I];
  if constexpr (I < 16) {
    a += m[I];
    a += d ^ (b & (c ^ d));
  } else if constexpr (I < 32) {
    a += m[(5 * I + 1) % 16];
    a += c & ~d;
    a += b & d;
  } else if constexpr (I < 48) {
    a += m[(3 * I + 5) % 16];
    a += b ^ c ^ d;
  } else {
    a += m[(7 * I) % 16];
    a += c ^ (b | ~d);
  }
  v[ia] = b + rotl(a, S[(I / 16) * 4 + r]);
}

template <std::size_t... I>
inline void compress(uint32_t (&state)[4], const uint32_t (&m)[16], std::index_sequence<I...>) {
  uint32_t v[4] = {state[0], state[1], state[2], state[3]};
  (step<I>(v, m), ...);
  for (int i = 0; i < 4; ++i) state[i] += v[i];
}

inline void compress(uint32_t (&state)[4], const uint32_t (&m)[16]) {
  compress(state, m, std::make_index_sequence<64>{});
}

// One message byte per code unit: its low 8 bits.
inline uint32_t low_byte(char16_t unit) { return static_cast<uint32_t>(unit) & 0xFFu; }

}  // namespace

std::u16string cMD5::digest(std::u16string_view message) {
  uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  uint32_t m[16];
  const std::size_t n = message.size();
  const char16_t* p = message.data();

  // Whole 64-byte blocks straight from the code units, packed little-endian.
  std::size_t full = n / 64;
  for (std::size_t blk = 0; blk < full; ++blk, p += 64) {
    for (int j = 0; j < 16; ++j)
      m[j] = low_byte(p[4 * j]) | low_byte(p[4 * j + 1]) << 8 | low_byte(p[4 * j + 2]) << 16 |
             low_byte(p[4 * j + 3]) << 24;
    compress(state, m);
  }

  // The rest, the 0x80 byte, zeros up to 56 modulo 64, and the length in bits (64-bit little-endian).
  uint8_t tail[128] = {};
  const std::size_t rest = n % 64;
  for (std::size_t i = 0; i < rest; ++i) tail[i] = static_cast<uint8_t>(low_byte(p[i]));
  tail[rest] = 0x80;
  const std::size_t tail_len = rest < 56 ? 64 : 128;
  const uint64_t bits = static_cast<uint64_t>(n) * 8u;
  for (int i = 0; i < 8; ++i) tail[tail_len - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
  for (std::size_t off = 0; off < tail_len; off += 64) {
    for (int j = 0; j < 16; ++j)
      m[j] = uint32_t{tail[off + 4 * j]} | uint32_t{tail[off + 4 * j + 1]} << 8 |
             uint32_t{tail[off + 4 * j + 2]} << 16 | uint32_t{tail[off + 4 * j + 3]} << 24;
    compress(state, m);
  }

  // A, B, C, D; each word from its least significant byte up; two lowercase digits a byte.
  static constexpr char16_t hex[] = u"0123456789abcdef";
  std::u16string out;
  out.reserve(32);
  for (uint32_t word : state)
    for (int i = 0; i < 4; ++i) {
      const uint32_t byte = (word >> (8 * i)) & 0xFFu;
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0xF]);
    }
  return out;
}

std::u16string cMD5::md5(std::u16string& sMessage) { return digest(sMessage); }

BRENMOOR254_CLASS_INFO(cMD5, automation::ClassBuilder<cMD5>(u"cMD5")
                                 .method(u"md5", &cMD5::md5, {u"sMessage"})
                                 .build())

}  // namespace brenmoor254::reports
