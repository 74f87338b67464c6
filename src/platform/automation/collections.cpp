#include "platform/automation/collections.h"

#include "platform/text/text.h"

namespace brenmoor254::automation {

// ---- KeyedList

void KeyedList::add(ObjectRef item, std::u16string_view key) {
  if (contains_key(key)) throw Error::key_in_use();
  entries_.emplace_back(std::u16string(key), std::move(item));
}

bool KeyedList::contains_key(std::u16string_view key) const {
  for (const auto& e : entries_)
    if (text::iequals(e.first, key)) return true;
  return false;
}

std::size_t KeyedList::position_of(const Variant& index) const {
  if (index.is_string()) {
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (text::iequals(entries_[i].first, index.as_string())) return i;
    throw Error::invalid_call();
  }
  if (index.is_object() || index.is_null() || index.is_missing()) throw Error::type_mismatch();
  int32_t pos = to_long(index);
  if (pos < 1 || static_cast<std::size_t>(pos) > entries_.size()) throw Error::subscript_out_of_range();
  return static_cast<std::size_t>(pos - 1);
}

const ObjectRef& KeyedList::item(const Variant& index) const { return entries_[position_of(index)].second; }

void KeyedList::remove(const Variant& index) {
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position_of(index)));
}

// ---- OrderedDict

std::ptrdiff_t OrderedDict::find(std::u16string_view key) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].first == key) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

void OrderedDict::add(std::u16string_view key, Variant value) {
  if (find(key) >= 0) throw Error::key_in_use();
  entries_.emplace_back(std::u16string(key), std::move(value));
}

bool OrderedDict::exists(std::u16string_view key) const { return find(key) >= 0; }

Variant OrderedDict::item(std::u16string_view key) const {
  auto i = find(key);
  return i < 0 ? Variant() : entries_[static_cast<std::size_t>(i)].second;
}

void OrderedDict::set(std::u16string_view key, Variant value) {
  auto i = find(key);
  if (i < 0) entries_.emplace_back(std::u16string(key), std::move(value));
  else entries_[static_cast<std::size_t>(i)].second = std::move(value);
}

void OrderedDict::remove(std::u16string_view key) {
  auto i = find(key);
  if (i < 0) throw Error::invalid_call();
  entries_.erase(entries_.begin() + i);
}

// ---- Enumerator

bool Enumerator::MoveNext() {
  if (pos_ < items_.size()) {
    ++pos_;
    return true;
  }
  pos_ = items_.size() + 1;
  return false;
}

Variant Enumerator::Current() const {
  if (pos_ == 0 || pos_ > items_.size()) throw Error::invalid_call();
  return items_[pos_ - 1];
}

BRENMOOR254_CLASS_INFO(Enumerator, ClassBuilder<Enumerator>(u"Enumerator")
                                       .method(u"MoveNext", &Enumerator::MoveNext)
                                       .get(u"Current", &Enumerator::Current)
                                       .method(u"Reset", &Enumerator::Reset)
                                       .get(u"Count", &Enumerator::Count)
                                       .build())

// ---- CacheDictionary

namespace {
std::u16string key_text(const Variant& key) { return to_string(key); }
}  // namespace

void CacheDictionary::Add(const Variant& key, const Variant& value) { dict_.add(key_text(key), value); }
Variant CacheDictionary::Item(const Variant& key) const { return dict_.item(key_text(key)); }
bool CacheDictionary::Exists(const Variant& key) const { return dict_.exists(key_text(key)); }
void CacheDictionary::Remove(const Variant& key) { dict_.remove(key_text(key)); }

BRENMOOR254_CLASS_INFO(CacheDictionary, ClassBuilder<CacheDictionary>(u"Dictionary")
                                            .method(u"Add", &CacheDictionary::Add, {u"Key", u"Item"})
                                            .get(u"Item", &CacheDictionary::Item, {u"Key"})
                                            .method(u"Exists", &CacheDictionary::Exists, {u"Key"})
                                            .get(u"Count", &CacheDictionary::Count)
                                            .method(u"Remove", &CacheDictionary::Remove, {u"Key"})
                                            .default_member(u"Item")
                                            .build())

}  // namespace brenmoor254::automation
