#pragma once
// The component's collections: the keyed list of object references (case-insensitive keys, lookup
// by key or 1-based position), the ordered text dictionary that stands in for the scripting
// runtime's dictionary (case-sensitive keys), and the enumerator object that walks either.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation/object.h"

namespace brenmoor254::automation {

// Insertion-ordered list of object references, each under a text key compared without case.
// Errors: 5 for a key that no entry has, 9 for a position outside 1..count, 457 for a duplicate key.
class KeyedList {
 public:
  void add(ObjectRef item, std::u16string_view key);
  // The index is a key when it holds text, else a 1-based position.
  const ObjectRef& item(const Variant& index) const;
  void remove(const Variant& index);
  bool contains_key(std::u16string_view key) const;
  std::size_t count() const { return entries_.size(); }
  void clear() { entries_.clear(); }
  // 0-based access for C++ callers walking the list.
  const ObjectRef& at(std::size_t i) const { return entries_.at(i).second; }
  const std::u16string& key_at(std::size_t i) const { return entries_.at(i).first; }

 private:
  std::size_t position_of(const Variant& index) const;  // 0-based
  std::vector<std::pair<std::u16string, ObjectRef>> entries_;
};

// Insertion-ordered map of texts to variants with case-sensitive keys; 457 on a duplicate key.
class OrderedDict {
 public:
  void add(std::u16string_view key, Variant value);
  bool exists(std::u16string_view key) const;
  // The value for a key; a key that is not present gives Empty.
  Variant item(std::u16string_view key) const;
  // Sets the value for a key, adding it at the end when absent.
  void set(std::u16string_view key, Variant value);
  void remove(std::u16string_view key);  // 5 when absent
  std::size_t count() const { return entries_.size(); }
  void clear() { entries_.clear(); }
  const std::vector<std::pair<std::u16string, Variant>>& entries() const { return entries_; }

 private:
  std::ptrdiff_t find(std::u16string_view key) const;
  std::vector<std::pair<std::u16string, Variant>> entries_;
};

// Walks a snapshot of values in order: MoveNext, Current, Reset, Count.
class Enumerator final : public Object {
 public:
  Enumerator() = default;
  explicit Enumerator(std::vector<Variant> items) : items_(std::move(items)) {}
  const ClassInfo& class_info() const override;

  bool MoveNext();
  Variant Current() const;
  void Reset() { pos_ = 0; }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }

 private:
  std::vector<Variant> items_;
  std::size_t pos_ = 0;  // 1-based position of Current; 0 before the first MoveNext
};

// The site's cache dictionary (HalvaneDCT.Dictionary): Add, Item, Exists, Count, Remove.
class CacheDictionary final : public Object {
 public:
  const ClassInfo& class_info() const override;

  void Add(const Variant& key, const Variant& value);
  Variant Item(const Variant& key) const;
  bool Exists(const Variant& key) const;
  int32_t Count() const { return static_cast<int32_t>(dict_.count()); }
  void Remove(const Variant& key);

  const OrderedDict& entries() const { return dict_; }

 private:
  OrderedDict dict_;
};

}  // namespace brenmoor254::automation
