#include "capi/handles.h"

namespace brenmoor254::capi {

namespace {
constexpr uint64_t kIndexMask = 0xFFFFFFFFull;

uint64_t make_handle(std::size_t index, uint32_t generation) {
  return (static_cast<uint64_t>(generation) << 32) | (static_cast<uint64_t>(index) + 1);
}
}  // namespace

uint64_t HandleTable::add(automation::ObjectRef object) {
  std::lock_guard lock(mutex_);
  std::size_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = slots_.size();
    slots_.emplace_back();
  }
  slots_[index].object = std::move(object);
  return make_handle(index, slots_[index].generation);
}

automation::ObjectRef HandleTable::get(uint64_t handle) const {
  const uint64_t low = handle & kIndexMask;
  if (low == 0) return nullptr;
  const std::size_t index = static_cast<std::size_t>(low - 1);
  const auto generation = static_cast<uint32_t>(handle >> 32);
  std::lock_guard lock(mutex_);
  if (index >= slots_.size() || slots_[index].generation != generation) return nullptr;
  return slots_[index].object;
}

bool HandleTable::remove(uint64_t handle) {
  const uint64_t low = handle & kIndexMask;
  if (low == 0) return false;
  const std::size_t index = static_cast<std::size_t>(low - 1);
  const auto generation = static_cast<uint32_t>(handle >> 32);
  automation::ObjectRef dropped;  // released after the lock: a destructor may release handles too
  {
    std::lock_guard lock(mutex_);
    if (index >= slots_.size() || slots_[index].generation != generation || !slots_[index].object) return false;
    dropped = std::move(slots_[index].object);
    slots_[index].object = nullptr;
    // Generation 0 is never handed out, so a wrapped counter cannot match a handle of generation 0.
    if (++slots_[index].generation == 0) slots_[index].generation = 1;
    free_.push_back(static_cast<uint32_t>(index));
  }
  return true;
}

HandleTable& handles() {
  static HandleTable* table = new HandleTable;
  return *table;
}

}  // namespace brenmoor254::capi
