#pragma once
// The object handles of the C interface: numbers, not pointers, so that a released or made-up
// handle is recognised instead of dereferenced. A handle is a slot index and the slot's generation;
// releasing a handle frees its slot and moves the generation on, so the old number never matches
// again. One table for the process, locked, since handles may be released on any thread.
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/automation/variant.h"

namespace brenmoor254::capi {

class HandleTable {
 public:
  // A new handle holding one reference to the object (which is not null).
  uint64_t add(automation::ObjectRef object);
  // The object of a live handle; null for 0, a released or an unknown handle.
  automation::ObjectRef get(uint64_t handle) const;
  // Drops the handle's reference; false when it was not live.
  bool remove(uint64_t handle);

 private:
  struct Slot {
    automation::ObjectRef object;
    uint32_t generation = 1;
  };
  mutable std::mutex mutex_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
};

// The process's table. It is never destroyed, so objects still held at exit are not torn down
// after the thread contexts and pools they may use.
HandleTable& handles();

}  // namespace brenmoor254::capi
