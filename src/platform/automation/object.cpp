#include "platform/automation/object.h"

#include <cstring>

#include "platform/automation/cycles.h"
#include "platform/text/text.h"

namespace brenmoor254::automation {

namespace {

inline char16_t fold_char(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  return text::lower(c);
}

// A hash of the length and three folded characters, so that a name in any letter case hashes
// alike at the cost of a few operations: a class has some dozens of members, and the full
// comparison that follows settles any collision.
inline std::size_t folded_hash(std::u16string_view name) {
  if (name.empty()) return 0;
  const std::size_t n = name.size();
  std::size_t h = n * 0x9E3779B97F4A7C15ull;
  h ^= fold_char(name[0]) * 0xC2B2AE3D27D4EB4Full;
  h ^= fold_char(name[n / 2]) * 0x165667B19E3779F9ull;
  h ^= fold_char(name[n - 1]) * 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 29);
}

// The same characters, compared four at a time (char_traits<char16_t> compares one unit at a
// time, and a member name is too short to be worth a call of memcmp).
inline bool same_units(std::u16string_view a, const std::u16string& b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char16_t* x = a.data();
  const char16_t* y = b.data();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t p, q;
    std::memcpy(&p, x + i, sizeof p);
    std::memcpy(&q, y + i, sizeof q);
    if (p != q) return false;
  }
  for (; i < n; ++i)
    if (x[i] != y[i]) return false;
  return true;
}

bool equals_folded(std::u16string_view name, const std::u16string& folded) {
  if (name.size() != folded.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (fold_char(name[i]) != folded[i]) return false;
  return true;
}

}  // namespace

ClassInfo::ClassInfo(std::u16string name, std::vector<Member> members, std::u16string default_member)
    : name_(std::move(name)), members_(std::move(members)), default_member_(text::fold(default_member)) {
  std::size_t size = 8;
  while (size < members_.size() * 2) size *= 2;
  slots_.resize(size);
  slot_names_.resize(size);
  mask_ = size - 1;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    const std::u16string folded = text::fold(members_[i].name);
    const std::size_t h = folded_hash(folded);
    std::size_t at = h & mask_;
    while (slots_[at].used && slot_names_[at].folded != folded) at = (at + 1) & mask_;
    Slot& s = slots_[at];
    SlotName& names = slot_names_[at];
    if (!s.used) {
      names.exact = members_[i].name;
      names.folded = folded;
    }
    s.used = true;
    s.hash = h;
    uint32_t& m = s.member[static_cast<int>(members_[i].kind)];
    if (m == 0) m = static_cast<uint32_t>(i + 1);  // the first declaration of a name and kind wins
  }
}

const ClassInfo::Slot* ClassInfo::slot(std::u16string_view name) const {
  if (name.empty()) name = default_member_;
  if (name.empty()) return nullptr;
  const std::size_t h = folded_hash(name);
  for (std::size_t at = h & mask_;; at = (at + 1) & mask_) {
    const Slot& s = slots_[at];
    if (!s.used) return nullptr;
    if (s.hash != h) continue;
    // callers mostly spell a name as it is declared: that is one comparison of the bytes
    const SlotName& names = slot_names_[at];
    if (same_units(name, names.exact) || equals_folded(name, names.folded)) return &s;
  }
}

const Member* ClassInfo::find(std::u16string_view name, MemberKind kind) const {
  const Slot* s = slot(name);
  if (s == nullptr) return nullptr;
  const uint32_t m = s->member[static_cast<int>(kind)];
  return m == 0 ? nullptr : &members_[m - 1];
}

const Member* ClassInfo::find_callable(std::u16string_view name, MemberKind first) const {
  const Slot* s = slot(name);
  if (s == nullptr) return nullptr;
  const MemberKind second = first == MemberKind::Method ? MemberKind::Get : MemberKind::Method;
  uint32_t m = s->member[static_cast<int>(first)];
  if (m == 0) m = s->member[static_cast<int>(second)];
  return m == 0 ? nullptr : &members_[m - 1];
}

Object::~Object() {
  if (tracked_) detail::untrack(this);
}

void Object::hold_references() {
  if (tracked_) return;
  tracked_ = true;
  detail::track(this);
}

Variant Object::invoke(std::u16string_view member, std::span<Variant> args) {
  const Member* m = class_info().find_callable(member, MemberKind::Method);
  if (!m) throw Error::member_not_supported(member);
  return m->invoke(*this, args);
}

Variant Object::get(std::u16string_view member, std::span<Variant> args) {
  // a method without arguments reads like a property
  const Member* m = class_info().find_callable(member, MemberKind::Get);
  if (!m) throw Error::member_not_supported(member);
  return m->invoke(*this, args);
}

void Object::put(std::u16string_view member, const Variant& value) {
  const Member* m = class_info().find(member, MemberKind::Put);
  if (!m) throw Error::member_not_supported(member);
  Variant arg = value;
  m->invoke(*this, std::span<Variant>(&arg, 1));
}

}  // namespace brenmoor254::automation
