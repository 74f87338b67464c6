#pragma once
// Late binding: every public class derives from Object and declares its members once, in a table
// built with ClassBuilder. The binder converts the caller's variants to the C++ parameter types,
// calls, and writes by-reference parameters back into the caller's variants.
#include <cstddef>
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
using Invoker = std::function<Variant(Object&, std::span<Variant>)>;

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
  const Member* find(std::u16string_view name, MemberKind kind) const;
  const std::vector<Member>& members() const { return members_; }

 private:
  std::u16string name_;
  std::vector<Member> members_;
  std::u16string default_member_;
  std::unordered_map<std::u16string, std::size_t> index_[3];
};

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  virtual const ClassInfo& class_info() const = 0;
  const std::u16string& class_name() const { return class_info().name(); }

  // A call by name as a page makes it: a method, or a property get that takes arguments.
  Variant invoke(std::u16string_view member, std::span<Variant> args);
  // A property read (with index arguments where the property takes them).
  Variant get(std::u16string_view member, std::span<Variant> args = {});
  // A property write.
  void put(std::u16string_view member, const Variant& value);

  // Convenience for C++ callers: invoke with arguments by value.
  template <class... A>
  Variant call(std::u16string_view member, A&&... a) {
    Variant args[] = {Variant(std::forward<A>(a))..., Variant()};
    return invoke(member, std::span<Variant>(args, sizeof...(A)));
  }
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

template <class C, class R, class... A, class Fn, std::size_t... I>
Variant call_bound(Fn fn, C& self, std::span<Variant> args, std::index_sequence<I...>) {
  // Convert every argument first: a conversion failure calls nothing.
  std::tuple<plain_t<A>...> values{
      (I < args.size() && !args[I].is_missing() ? from_variant<A>(args[I]) : empty_value<A>())...};
  // The converted values are not used again once written back, so they move into the arguments.
  auto write_back = [&] {
    ((by_reference<A> && I < args.size() && !args[I].is_missing()
          ? void(args[I] = to_variant(std::move(std::get<I>(values))))
          : void()),
     ...);
  };
  Variant result;
  try {
    if constexpr (std::is_void_v<R>) std::invoke(fn, self, std::get<I>(values)...);
    else result = to_variant(std::invoke(fn, self, std::get<I>(values)...));
  } catch (...) {
    write_back();  // what the method had written before it failed is delivered
    throw;
  }
  write_back();
  return result;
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
    members_.push_back(Member{std::u16string(name), MemberKind::Get, {}, 0,
                              [member](Object& o, std::span<Variant> args) -> Variant {
                                if (!args.empty()) throw Error::wrong_argument_count();
                                return detail::to_variant(static_cast<C&>(o).*member);
                              }});
    members_.push_back(Member{std::u16string(name), MemberKind::Put, {u"value"}, 1,
                              [member](Object& o, std::span<Variant> args) -> Variant {
                                if (args.size() != 1) throw Error::wrong_argument_count();
                                static_cast<C&>(o).*member = detail::from_variant<T>(args[0]);
                                return Variant();
                              }});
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
    Invoker inv = [fn, required](Object& o, std::span<Variant> args) -> Variant {
      if (args.size() < required || args.size() > sizeof...(A)) throw Error::wrong_argument_count();
      for (std::size_t i = 0; i < args.size() && i < required; ++i)
        if (args[i].is_missing()) throw Error::wrong_argument_count();
      return detail::call_bound<C, R, A...>(fn, static_cast<C&>(o), args, std::index_sequence_for<A...>{});
    };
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
