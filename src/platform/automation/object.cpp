#include "platform/automation/object.h"

#include "platform/text/text.h"

namespace brenmoor254::automation {

ClassInfo::ClassInfo(std::u16string name, std::vector<Member> members, std::u16string default_member)
    : name_(std::move(name)), members_(std::move(members)), default_member_(text::fold(default_member)) {
  for (std::size_t i = 0; i < members_.size(); ++i)
    index_[static_cast<int>(members_[i].kind)].emplace(text::fold(members_[i].name), i);
}

const Member* ClassInfo::find(std::u16string_view name, MemberKind kind) const {
  const auto& idx = index_[static_cast<int>(kind)];
  auto it = idx.find(name.empty() ? default_member_ : text::fold(name));
  return it == idx.end() ? nullptr : &members_[it->second];
}

Variant Object::invoke(std::u16string_view member, std::span<Variant> args) {
  const ClassInfo& info = class_info();
  const Member* m = info.find(member, MemberKind::Method);
  if (!m) m = info.find(member, MemberKind::Get);
  if (!m) throw Error::member_not_supported(member);
  return m->invoke(*this, args);
}

Variant Object::get(std::u16string_view member, std::span<Variant> args) {
  const ClassInfo& info = class_info();
  const Member* m = info.find(member, MemberKind::Get);
  if (!m) m = info.find(member, MemberKind::Method);  // a method without arguments reads like a property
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
