#pragma once
// Late binding: every public class derives from Object and declares its members once, in a table
// built with ClassBuilder. The binder converts the caller's variants to the C++ parameter types,
// calls, and writes by-reference parameters back into the caller's variants.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/automation/error.h"
#include "platform/automation/cycles.h"
#include "platform/automation/variant.h"

namespace brenmoor254::automation {

enum class MemberKind { Method, Get, Put };

// A parameter as the interface table names it.
struct ParamSpec {
  std::u16string_view name;
  bool optional = false;
  ParamSpec(const char16_t* n) : name(n) {}
  ParamSpec(std::u16string_view n, bool opt) : name(n), optional(opt) {}
};
inline ParamSpec opt(const char16_t* name) { return ParamSpec(name, true); }

class Object;

// Calls one member: a plain function pointer and the member pointer it was made for, so that a
// call goes through no std::function and allocates nothing. Callables of other kinds (a lambda
// with captures) are kept on the heap and reached through the same pointer.
class Invoker {
 public:
  using Thunk = Variant (*)(const Invoker&, Object&, std::span<Variant>);

  Invoker() = default;
  // A member pointer (or any trivially copyable value of up to 16 bytes) and the thunk that reads it.
  template <class P>
    requires(std::is_trivially_copyable_v<P> && sizeof(P) <= 16)
  static Invoker bound(Thunk thunk, P target, uint32_t a = 0, uint32_t b = 0) {
    Invoker inv;
    inv.thunk_ = thunk;
    std::memcpy(inv.data_, &target, sizeof target);
    inv.a_ = a;
    inv.b_ = b;
    return inv;
  }
  // Any callable Variant(Object&, std::span<Variant>).
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Invoker> &&
             std::is_invocable_r_v<Variant, F&, Object&, std::span<Variant>>)
  Invoker(F f) {
    auto held = std::make_shared<std::function<Variant(Object&, std::span<Variant>)>>(std::move(f));
    thunk_ = [](const Invoker& self, Object& o, std::span<Variant> args) { return (*self.held_)(o, args); };
    held_ = std::move(held);
  }

  Variant operator()(Object& o, std::span<Variant> args) const { return thunk_(*this, o, args); }
  explicit operator bool() const { return thunk_ != nullptr; }

  template <class P>
  P target() const {
    P p;
    std::memcpy(&p, data_, sizeof p);
    return p;
  }
  uint32_t a() const { return a_; }
  uint32_t b() const { return b_; }

 private:
  Thunk thunk_ = nullptr;
  alignas(16) unsigned char data_[16] = {};
  uint32_t a_ = 0, b_ = 0;  // the thunk's own numbers (argument counts)
  std::shared_ptr<std::function<Variant(Object&, std::span<Variant>)>> held_;
};

struct Member {
  std::u16string name;
  MemberKind kind;
  std::vector<ParamSpec> params;
  std::size_t required = 0;  // arguments that must be given
  Invoker invoke;
};

// The published interface of one class: its name and member table.
class ClassInfo {
 public:
  ClassInfo() = default;
  ClassInfo(std::u16string name, std::vector<Member> members, std::u16string default_member);

  const std::u16string& name() const { return name_; }
  // Finds a member by name, ignoring letter case; the empty name finds the default member.
  // Allocates nothing: the name is hashed and compared as folded on the fly.
  const Member* find(std::u16string_view name, MemberKind kind) const;
  // The member a call by name reaches: a method, else a property get (a get: the reverse).
  const Member* find_callable(std::u16string_view name, MemberKind first) const;
  const std::vector<Member>& members() const { return members_; }

 private:
  // One slot per folded name: its members of the three kinds (index + 1; 0 for none). The slots
  // are small, so that a probe reads one; the names are beside them.
  struct Slot {
    std::size_t hash = 0;
    uint32_t member[3] = {0, 0, 0};
    bool used = false;
  };
  struct SlotName {
    std::u16string folded;
    std::u16string exact;  // the name as declared
  };
  const Slot* slot(std::u16string_view name) const;

  std::u16string name_;
  std::vector<Member> members_;
  std::u16string default_member_;
  std::vector<Slot> slots_;  // open addressing, a power of two long
  std::vector<SlotName> slot_names_;  // the names of slots_, at the same places
  std::size_t mask_ = 0;  // slots_.size() - 1
};


class Object : public std::enable_shared_from_this<Object> {
 public:
  Object() = default;
  Object(const Object&) : std::enable_shared_from_this<Object>() {}  // a copy registers itself anew
  Object& operator=(const Object&) { return *this; }
  virtual ~Object();
  virtual const ClassInfo& class_info() const = 0;
  const std::u16string& class_name() const { return class_info().name(); }

  // A call by name as a page makes it: a method, or a property get that takes arguments.
  Variant invoke(std::u16string_view member, std::span<Variant> args);
  // A property read (with index arguments where the property takes them).
  Variant get(std::u16string_view member, std::span<Variant> args = {});
  // A property write.
  void put(std::u16string_view member, const Variant& value);

  // The references to objects this object holds, for the cycle collector (platform/automation/
  // cycles.h); classes that hold any call hold_references() when made and override both.
  virtual void visit_references(ReferenceVisitor&) const {}
  // Lets go of every reference it holds (the collector breaks an unreachable cycle so).
  virtual void clear_references() {}

  // Convenience for C++ callers: invoke with arguments by value.
  template <class... A>
  Variant call(std::u16string_view member, A&&... a) {
    Variant args[] = {Variant(std::forward<A>(a))..., Variant()};
    return invoke(member, std::span<Variant>(args, sizeof...(A)));
  }

 protected:
  // Registers the object with the cycle collector.
  void hold_references();

 private:
  bool tracked_ = false;
};

namespace detail {

template <class T>
using plain_t = std::remove_cvref_t<T>;

template <class T>
struct is_shared_ptr : std::false_type {};
template <class T>
struct is_shared_ptr<std::shared_ptr<T>> : std::true_type {};

// Variant -> parameter type.
template <class T>
plain_t<T> from_variant(const Variant& v) {
  using P = plain_t<T>;
  if constexpr (std::is_same_v<P, Variant>) return v;
  else if constexpr (std::is_same_v<P, bool>) return to_bool(v);
  else if constexpr (std::is_same_v<P, uint8_t>) return to_byte(v);
  else if constexpr (std::is_same_v<P, int16_t>) return to_int16(v);
  else if constexpr (std::is_same_v<P, int32_t>) return to_long(v);
  else if constexpr (std::is_same_v<P, double>) return to_double(v);
  else if constexpr (std::is_same_v<P, Date>) return to_date(v);
  else if constexpr (std::is_same_v<P, std::u16string>) return to_string(v);
  else if constexpr (std::is_same_v<P, ObjectRef>) return to_object(v);
  else if constexpr (is_shared_ptr<P>::value) {
    ObjectRef o = to_object(v);
    if (!o) return nullptr;
    auto typed = std::dynamic_pointer_cast<typename P::element_type>(o);
    if (!typed) throw Error::type_mismatch();
    return typed;
  } else static_assert(sizeof(T) == 0, "unsupported parameter type");
}

// The value a left-out optional argument arrives as.
template <class T>
plain_t<T> empty_value() {
  return plain_t<T>{};
}

template <class T>
Variant to_variant(T&& value) {
  using P = plain_t<T>;
  if constexpr (std::is_same_v<P, Variant>) return std::forward<T>(value);
  else if constexpr (is_shared_ptr<P>::value) return Variant(ObjectRef(value));
  else return Variant(std::forward<T>(value));
}

template <class A>
constexpr bool by_reference = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;

// One argument as the C++ member receives it. A text, object or variant that the caller's variant
// already holds is passed as a reference into that variant (nothing copied, and a by-reference
// parameter written in place); any other argument is converted into a value of the slot's own,
// written back afterwards when the parameter is by reference.
// Where a Slot's argument is, so that the tuple of slots makes each slot in place from it.
struct ArgumentAt {
  std::span<Variant> args;
  std::size_t i;
};

template <class A>
class Slot {
  using P = plain_t<A>;
  static constexpr bool kReference = std::is_lvalue_reference_v<A>;
  static constexpr bool kInPlace =
      kReference && (std::is_same_v<P, std::u16string> || std::is_same_v<P, ObjectRef> || std::is_same_v<P, Variant>);

 public:
  Slot(ArgumentAt at) : Slot(at.args, at.i) {}
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  Slot(std::span<Variant> args, std::size_t i) {
    Variant* v = i < args.size() && !args[i].is_missing() ? &args[i] : nullptr;
    if constexpr (kInPlace) {
      if (v != nullptr) {
        if constexpr (std::is_same_v<P, Variant>) in_place_ = v;
        else if constexpr (std::is_same_v<P, std::u16string>) in_place_ = v->string_if();
        else in_place_ = v->object_if();
        if (in_place_ != nullptr) return;
      }
    }
    caller_ = v;
    own_ = v != nullptr ? from_variant<A>(*v) : empty_value<A>();
  }
  decltype(auto) get() {
    if constexpr (kInPlace) {
      if (in_place_ != nullptr) return static_cast<P&>(*in_place_);
    }
    if constexpr (kReference) return static_cast<P&>(own_);
    else return static_cast<P&&>(own_);  // a by-value parameter takes the converted value over
  }
  // The converted value, once the call is over, into the caller's variant.
  void write_back() {
    if constexpr (by_reference<A>) {
      if (caller_ != nullptr) *caller_ = to_variant(std::move(own_));
    }
  }

 private:
  std::conditional_t<kInPlace, P*, std::nullptr_t> in_place_{};
  Variant* caller_ = nullptr;
  P own_{};
};

template <class C, class R, class... A, class Fn, std::size_t... I>
Variant call_bound(Fn fn, C& self, std::span<Variant> args, std::index_sequence<I...>) {
  // Convert every argument first: a conversion failure calls nothing.
  // Each slot is made in its place in the tuple (a slot is neither copied nor moved).
  [[maybe_unused]] std::tuple<Slot<A>...> slots(ArgumentAt{args, I}...);
  (void)args;
  auto write_back = [&] { (std::get<I>(slots).write_back(), ...); };
  if constexpr (std::is_void_v<R>) {
    try {
      std::invoke(fn, self, std::get<I>(slots).get()...);
    } catch (...) {
      write_back();  // what the method had written before it failed is delivered
      throw;
    }
    write_back();
    return Variant();
  } else {
    Variant result = [&]() -> Variant {
      try {
        return to_variant(std::invoke(fn, self, std::get<I>(slots).get()...));
      } catch (...) {
        write_back();  // what the method had written before it failed is delivered
        throw;
      }
    }();
    write_back();
    return result;
  }
}

}  // namespace detail

// Builds the member table of class C. Reads like the class's published interface table:
//   ClassBuilder<address>(u"address")
//     .method(u"DisplayAddressName", &address::DisplayAddressName, {u"sAddress1", u"sTown", opt(u"sCounty")})
//     .property(u"LastSql", &address::get_LastSql, &address::put_LastSql)
//     .build();
template <class C>
class ClassBuilder {
 public:
  explicit ClassBuilder(std::u16string name) : name_(std::move(name)) {}

  // Members may be declared in C or in one of its bases (shared setters, for example).
  template <class B, class R, class... A>
    requires std::is_base_of_v<B, C>
  ClassBuilder& method(std::u16string_view name, R (B::*fn)(A...), std::vector<ParamSpec> params = {}) {
    return add<R, A...>(name, MemberKind::Method, fn, std::move(params));
  }
  template <class B, class R, class... A>
    requires std::is_base_of_v<B, C>
  ClassBuilder& method(std::u16string_view name, R (B::*fn)(A...) const, std::vector<ParamSpec> params = {}) {
    return add<R, A...>(name, MemberKind::Method, fn, std::move(params));
  }
  // A property get; with parameters it is an indexed property (also callable as a method).
  template <class B, class R, class... A>
    requires std::is_base_of_v<B, C>
  ClassBuilder& get(std::u16string_view name, R (B::*fn)(A...), std::vector<ParamSpec> params = {}) {
    return add<R, A...>(name, MemberKind::Get, fn, std::move(params));
  }
  template <class B, class R, class... A>
    requires std::is_base_of_v<B, C>
  ClassBuilder& get(std::u16string_view name, R (B::*fn)(A...) const, std::vector<ParamSpec> params = {}) {
    return add<R, A...>(name, MemberKind::Get, fn, std::move(params));
  }
  template <class B, class T>
    requires std::is_base_of_v<B, C>
  ClassBuilder& put(std::u16string_view name, void (B::*fn)(T)) {
    return add<void, T>(name, MemberKind::Put, fn, {u"value"});
  }
  template <class G, class B, class T>
    requires std::is_base_of_v<B, C>
  ClassBuilder& property(std::u16string_view name, G getter, void (B::*setter)(T)) {
    get(name, getter);
    return put(name, setter);
  }
  // A stored field read and written as a property.
  template <class B, class T>
    requires std::is_base_of_v<B, C>
  ClassBuilder& field(std::u16string_view name, T B::*member) {
    using Field = T B::*;
    members_.push_back(Member{std::u16string(name), MemberKind::Get, {}, 0,
                              Invoker::bound(
                                  [](const Invoker& inv, Object& o, std::span<Variant> args) -> Variant {
                                    if (!args.empty()) throw Error::wrong_argument_count();
                                    return detail::to_variant(static_cast<C&>(o).*inv.target<Field>());
                                  },
                                  member)});
    members_.push_back(Member{std::u16string(name), MemberKind::Put, {u"value"}, 1,
                              Invoker::bound(
                                  [](const Invoker& inv, Object& o, std::span<Variant> args) -> Variant {
                                    if (args.size() != 1) throw Error::wrong_argument_count();
                                    static_cast<C&>(o).*inv.target<Field>() = detail::from_variant<T>(args[0]);
                                    return Variant();
                                  },
                                  member)});
    return *this;
  }
  // The member that answers the empty name (a collection's Item, for example).
  ClassBuilder& default_member(std::u16string_view name) {
    default_ = std::u16string(name);
    return *this;
  }

  ClassInfo build() { return ClassInfo(name_, std::move(members_), default_); }

 private:
  template <class R, class... A, class Fn>
  ClassBuilder& add(std::u16string_view name, MemberKind kind, Fn fn, std::vector<ParamSpec> params) {
    if (params.size() != sizeof...(A)) {
      // Unnamed parameters get positional names; all are required.
      params.clear();
      for (std::size_t i = 0; i < sizeof...(A); ++i) params.emplace_back(u"arg", false);
    }
    std::size_t required = 0;
    for (std::size_t i = 0; i < params.size(); ++i)
      if (!params[i].optional) required = i + 1;
    Invoker inv = Invoker::bound(
        [](const Invoker& self, Object& o, std::span<Variant> args) -> Variant {
          const std::size_t required = self.a(), arity = sizeof...(A);
          if (args.size() < required || args.size() > arity) throw Error::wrong_argument_count();
          for (std::size_t i = 0; i < args.size() && i < required; ++i)
            if (args[i].is_missing()) throw Error::wrong_argument_count();
          return detail::call_bound<C, R, A...>(self.target<Fn>(), static_cast<C&>(o), args,
                                                std::index_sequence_for<A...>{});
        },
        fn, static_cast<uint32_t>(required));
    members_.push_back(Member{std::u16string(name), kind, std::move(params), required, std::move(inv)});
    return *this;
  }

  std::u16string name_;
  std::vector<Member> members_;
  std::u16string default_;
};

// Helper for a class's class_info(): builds the table once.
#define BRENMOOR254_CLASS_INFO(Class, ...)                         \
  const ::brenmoor254::automation::ClassInfo& Class::class_info() const { \
    static const ::brenmoor254::automation::ClassInfo info = __VA_ARGS__;   \
    return info;                                                   \
  }

}  // namespace brenmoor254::automation
