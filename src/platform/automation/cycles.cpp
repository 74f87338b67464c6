#include "platform/automation/cycles.h"

#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/automation/object.h"

namespace brenmoor254::automation {

namespace {

// The registered objects and the thread that made each. The addresses are kept inverted, so that
// the registry itself does not make a leaked object look reachable to a leak checker.
struct Registry {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::thread::id> objects;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: objects may end after static destruction
  return *r;
}

uintptr_t disguise(const Object* o) { return ~reinterpret_cast<uintptr_t>(o); }
Object* reveal(uintptr_t d) { return reinterpret_cast<Object*>(~d); }

// When this thread collects next by itself.
struct Schedule {
  std::size_t registered = 0;  // since the last collection
  std::size_t threshold = 1024;
};
thread_local Schedule schedule;
thread_local bool collecting = false;

struct Counter final : ReferenceVisitor {
  std::unordered_map<const Object*, std::size_t>& index;
  std::vector<std::size_t>& internal;
  Counter(std::unordered_map<const Object*, std::size_t>& i, std::vector<std::size_t>& n) : index(i), internal(n) {}
  void visit(const Object* o) override {
    auto it = index.find(o);
    if (it != index.end()) ++internal[it->second];
  }
};

struct Marker final : ReferenceVisitor {
  std::unordered_map<const Object*, std::size_t>& index;
  std::vector<char>& reachable;
  std::vector<std::size_t>& pending;
  Marker(std::unordered_map<const Object*, std::size_t>& i, std::vector<char>& r, std::vector<std::size_t>& p)
      : index(i), reachable(r), pending(p) {}
  void visit(const Object* o) override {
    auto it = index.find(o);
    if (it != index.end() && !reachable[it->second]) {
      reachable[it->second] = 1;
      pending.push_back(it->second);
    }
  }
};

}  // namespace

namespace detail {

void track(const Object* o) {
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.objects.emplace(disguise(o), std::this_thread::get_id());
  }
  if (++schedule.registered >= schedule.threshold && !collecting) collect_cycles();
}

void untrack(const Object* o) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.objects.erase(disguise(o));
}

}  // namespace detail

std::size_t collect_cycles() {
  if (collecting) return 0;
  collecting = true;
  struct Done {
    ~Done() { collecting = false; }
  } done;

  // The thread's registered objects, held for the while (an object being destroyed, or not yet
  // owned by a counted reference, cannot be held and is left alone).
  std::vector<ObjectRef> objects;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto me = std::this_thread::get_id();
    objects.reserve(r.objects.size());
    for (const auto& [d, thread] : r.objects)
      if (thread == me)
        if (ObjectRef o = reveal(d)->weak_from_this().lock()) objects.push_back(std::move(o));
  }
  std::unordered_map<const Object*, std::size_t> index;
  index.reserve(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) index.emplace(objects[i].get(), i);

  // References from among the objects themselves; an object with more references than those (and
  // the one held here) is held from outside, and so is everything it reaches.
  std::vector<std::size_t> internal(objects.size(), 0);
  Counter counter(index, internal);
  for (const ObjectRef& o : objects) o->visit_references(counter);
  std::vector<char> reachable(objects.size(), 0);
  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (static_cast<std::size_t>(objects[i].use_count()) - 1 > internal[i]) {
      reachable[i] = 1;
      pending.push_back(i);
    }
  Marker marker(index, reachable, pending);
  while (!pending.empty()) {
    const std::size_t i = pending.back();
    pending.pop_back();
    objects[i]->visit_references(marker);
  }

  // The rest is unreachable: its references are dropped, and the objects go with the last of them.
  std::size_t broken = 0;
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (!reachable[i]) {
      objects[i]->clear_references();
      ++broken;
    }
  const std::size_t alive = objects.size() - broken;
  objects.clear();
  schedule.registered = 0;
  schedule.threshold = std::max<std::size_t>(1024, 2 * alive);
  return broken;
}

}  // namespace brenmoor254::automation
