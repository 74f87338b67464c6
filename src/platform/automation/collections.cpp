#include "platform/automation/collections.h"

#include "platform/text/text.h"

namespace brenmoor254::automation {

// ---- KeyedList

void KeyedList::add(ObjectRef item, std::u16string_view key) {
  if (!list_.add(text::fold(key), key, std::move(item))) throw Error::key_in_use();
}

bool KeyedList::contains_key(std::u16string_view key) const { return list_.find(text::fold(key)) >= 0; }

std::size_t KeyedList::position_of(const Variant& index) const {
  if (index.is_string()) {
    const std::ptrdiff_t at = list_.find(text::fold(index.as_string()));
    if (at < 0) throw Error::invalid_call();
    return static_cast<std::size_t>(at);
  }
  if (index.is_object() || index.is_null() || index.is_missing()) throw Error::type_mismatch();
  int32_t pos = to_long(index);
  if (pos < 1 || static_cast<std::size_t>(pos) > count()) throw Error::subscript_out_of_range();
  return static_cast<std::size_t>(pos - 1);
}

const ObjectRef& KeyedList::item(const Variant& index) const { return list_.entries()[position_of(index)].second; }

void KeyedList::remove(const Variant& index) {
  const std::size_t at = position_of(index);
  list_.erase(at, text::fold(list_.entries()[at].first));
}

// ---- OrderedDict

void OrderedDict::add(std::u16string_view key, Variant value) {
  std::u16string k(key);
  if (!list_.add(k, key, std::move(value))) throw Error::key_in_use();
}

bool OrderedDict::exists(std::u16string_view key) const { return list_.find(key) >= 0; }

const Variant* OrderedDict::find_value(std::u16string_view key) const {
  const std::ptrdiff_t i = list_.find(key);
  return i < 0 ? nullptr : &list_.entries()[static_cast<std::size_t>(i)].second;
}

Variant OrderedDict::item(std::u16string_view key) const {
  const Variant* v = find_value(key);
  return v == nullptr ? Variant() : *v;
}

void OrderedDict::set(std::u16string_view key, Variant value) {
  const std::ptrdiff_t i = list_.find(key);
  if (i < 0) list_.add(std::u16string(key), key, std::move(value));
  else list_.entries()[static_cast<std::size_t>(i)].second = std::move(value);
}

void OrderedDict::remove(std::u16string_view key) {
  const std::ptrdiff_t i = list_.find(key);
  if (i < 0) throw Error::invalid_call();
  list_.erase(static_cast<std::size_t>(i), key);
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
