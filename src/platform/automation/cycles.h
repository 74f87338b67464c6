#pragma once
// Reference cycles among automation objects. Objects are counted references, as COM objects are,
// so a dictionary that holds itself, two that hold each other, or a report parameter whose value
// is its own parameter set would never be freed. The classes whose objects can hold references
// register those objects (Object::hold_references) and tell what they hold; collect_cycles finds
// the registered objects of the calling thread that nothing outside them refers to any more and
// breaks their cycles, so that they are freed.
//
// It runs by itself once the thread has registered about twice as many objects as were alive
// after its last run (a page that makes a cycle per request frees it a few requests later), and
// hosts may call it when they let go of a page's objects. Objects are used on the thread that
// made them; a collection looks only at the calling thread's objects.
#include <cstddef>

#include "platform/automation/variant.h"

namespace brenmoor254::automation {

// Receives the references an object holds.
class ReferenceVisitor {
 public:
  virtual void visit(const Object* o) = 0;
  void operator()(const ObjectRef& o) { if (o) visit(o.get()); }
  void operator()(const Variant& v) { if (v.is_object() && v.as_object()) visit(v.as_object().get()); }

 protected:
  ~ReferenceVisitor() = default;
};

// Frees the calling thread's registered objects that only references among themselves keep
// alive; returns how many objects it broke out of cycles.
std::size_t collect_cycles();

namespace detail {
void track(const Object* o);
void untrack(const Object* o);
}  // namespace detail

}  // namespace brenmoor254::automation
