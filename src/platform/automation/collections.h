#pragma once
// The component's collections: the keyed list of object references (case-insensitive keys, lookup
// by key or 1-based position), the ordered text dictionary that stands in for the scripting
// runtime's dictionary (case-sensitive keys), and the enumerator object that walks either.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/automation/cycles.h"
#include "platform/automation/object.h"

namespace brenmoor254::automation {

namespace detail {

// Hashes texts and their views alike, so that a look-up by view makes no string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view s) const noexcept { return std::hash<std::u16string_view>{}(s); }
};

// The insertion order of keyed entries with a hash index beside it: each entry carries the number
// it was added under, the index maps a key to that number, and since the numbers ascend along the
// list a key's position is a binary search away. A removal leaves the other numbers as they are.
template <class Value>
class Ordered {
 public:
  using Entry = std::pair<std::u16string, Value>;

  // Position (0-based) of the entry indexed under the key; -1 when none.
  std::ptrdiff_t find(std::u16string_view index_key) const {
    auto it = index_.find(index_key);
    if (it == index_.end()) return -1;
    std::size_t lo = 0, hi = sequence_.size();
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (sequence_[mid] < it->second) lo = mid + 1;
      else hi = mid;
    }
    return static_cast<std::ptrdiff_t>(lo);
  }
  // Adds at the end; false when the key is indexed already.
  bool add(std::u16string index_key, std::u16string_view key, Value value) {
    auto [it, inserted] = index_.emplace(std::move(index_key), next_);
    if (!inserted) return false;
    entries_.emplace_back(std::u16string(key), std::move(value));
    sequence_.push_back(next_++);
    return true;
  }
  void erase(std::size_t position, std::u16string_view index_key) {
    index_.erase(index_.find(index_key));
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    sequence_.erase(sequence_.begin() + static_cast<std::ptrdiff_t>(position));
  }
  void clear() {
    entries_.clear();
    sequence_.clear();
    index_.clear();
  }
  std::vector<Entry>& entries() { return entries_; }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  std::vector<uint64_t> sequence_;  // the number each entry was added under, ascending
  std::unordered_map<std::u16string, uint64_t, TextHash, std::equal_to<>> index_;
  uint64_t next_ = 0;
};

}  // namespace detail

// Insertion-ordered list of object references, each under a text key compared without case.
// Errors: 5 for a key that no entry has, 9 for a position outside 1..count, 457 for a duplicate key.
// Keys are found in constant time (a hash of the folded key beside the list).
class KeyedList {
 public:
  void add(ObjectRef item, std::u16string_view key);
  // The index is a key when it holds text, else a 1-based position.
  const ObjectRef& item(const Variant& index) const;
  void remove(const Variant& index);
  bool contains_key(std::u16string_view key) const;
  std::size_t count() const { return list_.entries().size(); }
  void clear() { list_.clear(); }
  // 0-based access for C++ callers walking the list.
  const ObjectRef& at(std::size_t i) const { return list_.entries().at(i).second; }
  const std::u16string& key_at(std::size_t i) const { return list_.entries().at(i).first; }
  void visit_references(ReferenceVisitor& v) const {
    for (const auto& e : list_.entries()) v(e.second);
  }

 private:
  std::size_t position_of(const Variant& index) const;  // 0-based
  detail::Ordered<ObjectRef> list_;
};

// Insertion-ordered map of texts to variants with case-sensitive keys; 457 on a duplicate key.
// Keys are found in constant time (a hash beside the list).
class OrderedDict {
 public:
  void add(std::u16string_view key, Variant value);
  bool exists(std::u16string_view key) const;
  // The value for a key; a key that is not present gives Empty.
  Variant item(std::u16string_view key) const;
  // The stored value for a key; null when absent.
  const Variant* find_value(std::u16string_view key) const;
  // Sets the value for a key, adding it at the end when absent.
  void set(std::u16string_view key, Variant value);
  void remove(std::u16string_view key);  // 5 when absent
  std::size_t count() const { return list_.entries().size(); }
  void clear() { list_.clear(); }
  const std::vector<std::pair<std::u16string, Variant>>& entries() const { return list_.entries(); }
  void visit_references(ReferenceVisitor& v) const {
    for (const auto& e : list_.entries()) v(e.second);
  }

 private:
  detail::Ordered<Variant> list_;
};

// Walks a snapshot of values in order: MoveNext, Current, Reset, Count.
class Enumerator final : public Object {
 public:
  Enumerator() { hold_references(); }
  explicit Enumerator(std::vector<Variant> items) : items_(std::move(items)) { hold_references(); }
  const ClassInfo& class_info() const override;
  void visit_references(ReferenceVisitor& v) const override {
    for (const Variant& i : items_) v(i);
  }
  void clear_references() override { items_.clear(); }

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
  CacheDictionary() { hold_references(); }
  const ClassInfo& class_info() const override;
  void visit_references(ReferenceVisitor& v) const override { dict_.visit_references(v); }
  void clear_references() override { dict_.clear(); }

  void Add(const Variant& key, const Variant& value);
  Variant Item(const Variant& key) const;
  bool Exists(const Variant& key) const;
  int32_t Count() const { return static_cast<int32_t>(dict_.count()); }
  void Remove(const Variant& key);

  const OrderedDict& entries() const { return dict_; }
  // The key test and value-for-key in one look-up, for the component's own reads: the stored
  // value, or null when the key is absent.
  const Variant* find(std::u16string_view key) const { return dict_.find_value(key); }

 private:
  OrderedDict dict_;
};

}  // namespace brenmoor254::automation
