// The C interface (include/brenmoor254/brenmoor254.h) over the class registry and the dispatch
// interface. Every entry point catches everything: a failure becomes an error number and an
// error structure, never an exception across the boundary.
#include "brenmoor254/brenmoor254.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capi/handles.h"
#include "frame/classes.h"
#include "frame/error_patterns.h"
#include "platform/automation/error.h"
#include "platform/automation/object.h"
#include "platform/db/client.h"
#include "platform/text/text.h"

namespace brenmoor254::capi {
namespace {

using automation::Error;
using automation::ObjectRef;
using automation::Variant;
using automation::VarType;
namespace errnum = automation::errnum;

constexpr int32_t kOutOfMemory = 7;

Error invalid_argument(const char16_t* what) {
  return Error(errnum::InvalidCall, std::u16string(u"Invalid procedure call or argument: ") + what);
}

char* copy_text(std::string_view s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (!p) throw std::bad_alloc();
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

int32_t fail(brenmoor254_error* error, const Error& e) {
  const int32_t number = e.number() != 0 ? e.number() : errnum::InvalidCall;
  if (error) {
    error->number = number;
    // Copying the texts may itself run out of memory: then the number alone is delivered.
    error->description = nullptr;
    error->source = nullptr;
    try {
      error->description = copy_text(text::to_utf8(e.description()));
      error->source = copy_text(text::to_utf8(e.source()));
    } catch (...) {
    }
  }
  return number;
}

int32_t fail_current(brenmoor254_error* error) { return fail(error, frame::as_error(std::current_exception())); }

std::u16string text_argument(const char* s, const char16_t* what) {
  if (!s) throw invalid_argument(what);
  return text::from_utf8(s);
}

ObjectRef object_of(brenmoor254_object handle) {
  ObjectRef o = handles().get(handle);
  if (!o) throw Error::object_not_set();
  return o;
}

// ---- variants across the boundary

void clear(brenmoor254_variant& v) noexcept {
  if (v.type == BRENMOOR254_STRING) std::free(v.value.string.data);
  else if (v.type == BRENMOOR254_OBJECT) handles().remove(v.value.object);
  std::memset(&v, 0, sizeof v);
  v.type = BRENMOOR254_EMPTY;
}

Variant from_c(const brenmoor254_variant& v) {
  switch (v.type) {
    case BRENMOOR254_EMPTY: return Variant();
    case BRENMOOR254_NULL: return Variant::null();
    case BRENMOOR254_INTEGER: return Variant(v.value.int16);
    case BRENMOOR254_LONG: return Variant(v.value.int32);
    case BRENMOOR254_DOUBLE: return Variant(v.value.dbl);
    case BRENMOOR254_CURRENCY: return Variant(static_cast<double>(v.value.currency) / 10000.0);
    case BRENMOOR254_DATE: return Variant(automation::Date{v.value.date});
    case BRENMOOR254_STRING:
      if (!v.value.string.data && v.value.string.length != 0) throw invalid_argument(u"a text without its bytes");
      return Variant(text::from_utf8(std::string_view(v.value.string.data ? v.value.string.data : "", v.value.string.length)));
    case BRENMOOR254_OBJECT:
      return v.value.object == 0 ? Variant(ObjectRef()) : Variant(object_of(v.value.object));
    case BRENMOOR254_MISSING: return Variant::missing();
    case BRENMOOR254_BOOLEAN: return Variant(v.value.boolean != 0);
    case BRENMOOR254_BYTE: return Variant(v.value.byte);
    default: throw Error::type_mismatch();
  }
}

// Hands each UTF-8 byte of a UTF-16 text to put, which returns false to stop; lone surrogates take
// their three-byte form. Returns false when put stopped.
template <class Put>
bool each_utf8_byte(std::u16string_view s, Put&& put) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    bool ok;
    if (c < 0x80) ok = put(static_cast<unsigned char>(c));
    else if (c < 0x800) ok = put(0xC0 | (c >> 6)) && put(0x80 | (c & 0x3F));
    else if (c < 0x10000) ok = put(0xE0 | (c >> 12)) && put(0x80 | ((c >> 6) & 0x3F)) && put(0x80 | (c & 0x3F));
    else
      ok = put(0xF0 | (c >> 18)) && put(0x80 | ((c >> 12) & 0x3F)) && put(0x80 | ((c >> 6) & 0x3F)) &&
           put(0x80 | (c & 0x3F));
    if (!ok) return false;
  }
  return true;
}

bool is_ascii(std::u16string_view s) { return text::ascii_prefix(s) == s.size(); }

// The UTF-8 form of a text in one malloc'd buffer, NUL-terminated.
brenmoor254_string utf8_copy(std::u16string_view s) {
  if (is_ascii(s)) {
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (!p) throw std::bad_alloc();
    std::copy(s.begin(), s.end(), p);
    p[s.size()] = '\0';
    return {p, s.size()};
  }
  std::size_t length = 0;
  each_utf8_byte(s, [&](unsigned char) { return ++length, true; });
  char* p = static_cast<char*>(std::malloc(length + 1));
  if (!p) throw std::bad_alloc();
  std::size_t at = 0;
  each_utf8_byte(s, [&](unsigned char c) { return p[at++] = static_cast<char>(c), true; });
  p[length] = '\0';
  return {p, length};
}

// Whether a UTF-16 text encodes to exactly these UTF-8 bytes, without building the encoding.
bool same_text(std::u16string_view s, const brenmoor254_string& b) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data ? b.data : "");
  if (is_ascii(s)) return s.size() == b.length && std::equal(s.begin(), s.end(), p);
  std::size_t at = 0;
  return each_utf8_byte(s, [&](unsigned char c) { return at < b.length && p[at++] == c; }) && at == b.length;
}

// Fills v (which holds nothing) from a component variant.
void to_c(const Variant& x, brenmoor254_variant& v) {
  std::memset(&v, 0, sizeof v);
  switch (x.type()) {
    case VarType::Empty: v.type = BRENMOOR254_EMPTY; break;
    case VarType::Null: v.type = BRENMOOR254_NULL; break;
    case VarType::Boolean: v.type = BRENMOOR254_BOOLEAN; v.value.boolean = x.as_bool() ? -1 : 0; break;
    case VarType::Byte: v.type = BRENMOOR254_BYTE; v.value.byte = x.as_byte(); break;
    case VarType::Integer: v.type = BRENMOOR254_INTEGER; v.value.int16 = x.as_int16(); break;
    case VarType::Long: v.type = BRENMOOR254_LONG; v.value.int32 = x.as_long(); break;
    case VarType::Double: v.type = BRENMOOR254_DOUBLE; v.value.dbl = x.as_double(); break;
    case VarType::Date: v.type = BRENMOOR254_DATE; v.value.date = x.as_date().serial; break;
    case VarType::String:
      v.value.string = utf8_copy(x.as_string());
      v.type = BRENMOOR254_STRING;
      break;
    case VarType::Object:
      v.value.object = x.as_object() ? handles().add(x.as_object()) : 0;
      v.type = BRENMOOR254_OBJECT;
      break;
    case VarType::Missing: v.type = BRENMOOR254_MISSING; break;
  }
}

// Whether the argument still holds what the caller passed, so that nothing needs writing back.
bool unchanged(const Variant& after, const brenmoor254_variant& before) {
  switch (after.type()) {
    case VarType::Empty: return before.type == BRENMOOR254_EMPTY;
    case VarType::Null: return before.type == BRENMOOR254_NULL;
    case VarType::Missing: return before.type == BRENMOOR254_MISSING;
    case VarType::Boolean:
      return before.type == BRENMOOR254_BOOLEAN && (before.value.boolean != 0) == after.as_bool();
    case VarType::Byte: return before.type == BRENMOOR254_BYTE && before.value.byte == after.as_byte();
    case VarType::Integer: return before.type == BRENMOOR254_INTEGER && before.value.int16 == after.as_int16();
    case VarType::Long: return before.type == BRENMOOR254_LONG && before.value.int32 == after.as_long();
    case VarType::Double: {
      // A currency arrives as a Double: still that Double, it has not changed.
      const double d = after.as_double();
      if (before.type == BRENMOOR254_CURRENCY) return static_cast<double>(before.value.currency) / 10000.0 == d;
      return before.type == BRENMOOR254_DOUBLE && std::memcmp(&before.value.dbl, &d, sizeof(double)) == 0;
    }
    case VarType::Date: {
      const double serial = after.as_date().serial;
      return before.type == BRENMOOR254_DATE && std::memcmp(&before.value.date, &serial, sizeof(double)) == 0;
    }
    case VarType::String: return before.type == BRENMOOR254_STRING && same_text(after.as_string(), before.value.string);
    case VarType::Object:
      if (before.type != BRENMOOR254_OBJECT) return false;
      if (!after.as_object()) return before.value.object == 0;
      return handles().get(before.value.object) == after.as_object();
  }
  return false;
}

// Writes every argument that changed back into the caller's variants.
void write_back(brenmoor254_variant* args, std::span<const Variant> values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (unchanged(values[i], args[i])) continue;
    brenmoor254_variant fresh;
    to_c(values[i], fresh);  // may fail for want of memory: the old value then stays
    clear(args[i]);
    args[i] = fresh;
  }
}

// A member name as the classes look it up: an ASCII name of up to 64 characters is widened into
// a buffer on the stack, any other into a string of its own.
class MemberName {
 public:
  explicit MemberName(const char* member) {
    std::size_t i = 0;
    for (; i < kShort && member[i] != 0; ++i) {
      const auto c = static_cast<unsigned char>(member[i]);
      if (c >= 0x80) break;
      short_[i] = c;
    }
    if (member[i] == 0) {
      view_ = std::u16string_view(short_, i);
    } else {
      long_ = text::from_utf8(member);
      view_ = long_;
    }
  }
  MemberName(const MemberName&) = delete;
  MemberName& operator=(const MemberName&) = delete;
  std::u16string_view view() const { return view_; }

 private:
  static constexpr std::size_t kShort = 64;
  char16_t short_[kShort];
  std::u16string long_;
  std::u16string_view view_;
};

// The arguments of one call as component variants, made in order: the usual few in place on the
// stack (only as many as the call has), more in a vector.
class Arguments {
 public:
  explicit Arguments(std::size_t count) {
    if (count > kFew) many_.reserve(count);
  }
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;
  ~Arguments() {
    for (std::size_t i = 0; i < made_; ++i) few()[i].~Variant();
  }
  void add(Variant v) {
    if (many_.capacity() != 0) {
      many_.push_back(std::move(v));
      return;
    }
    new (few() + made_) Variant(std::move(v));
    ++made_;
  }
  std::span<Variant> span() {
    return many_.capacity() != 0 ? std::span<Variant>(many_) : std::span<Variant>(few(), made_);
  }

 private:
  static constexpr std::size_t kFew = 8;
  Variant* few() { return std::launder(reinterpret_cast<Variant*>(storage_)); }
  alignas(Variant) unsigned char storage_[kFew * sizeof(Variant)];
  std::size_t made_ = 0;
  std::vector<Variant> many_;
};

Variant call(const ObjectRef& o, std::u16string_view member, int32_t kind, std::span<Variant> args) {
  switch (kind) {
    case BRENMOOR254_METHOD: return o->invoke(member, args);
    case BRENMOOR254_PROPERTY_GET: return o->get(member, args);
    case BRENMOOR254_PROPERTY_PUT:
      if (args.size() != 1) throw Error::wrong_argument_count();
      o->put(member, args[0]);
      return Variant();
    default: throw invalid_argument(u"unknown call kind");
  }
}

}  // namespace
}  // namespace brenmoor254::capi

using namespace brenmoor254;
using namespace brenmoor254::capi;

extern "C" {

const char* brenmoor254_version(void) { return BRENMOOR254_VERSION; }

void brenmoor254_variant_init(brenmoor254_variant* v) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  v->type = BRENMOOR254_EMPTY;
}

void brenmoor254_variant_clear(brenmoor254_variant* v) {
  if (v) clear(*v);
}

void brenmoor254_variant_clear_array(brenmoor254_variant* v, size_t count) {
  if (!v) return;
  for (size_t i = 0; i < count; ++i) clear(v[i]);
}

int32_t brenmoor254_variant_set_string(brenmoor254_variant* v, const char* utf8, size_t length) {
  if (!v || (!utf8 && length != 0)) return automation::errnum::InvalidCall;
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return kOutOfMemory;
  if (length) std::memcpy(copy, utf8, length);
  copy[length] = '\0';
  clear(*v);
  v->type = BRENMOOR254_STRING;
  v->value.string.data = copy;
  v->value.string.length = length;
  return 0;
}

int32_t brenmoor254_variant_set_object(brenmoor254_variant* v, brenmoor254_object obj) {
  if (!v) return automation::errnum::InvalidCall;
  try {
    uint64_t fresh = 0;
    if (obj != 0) {
      automation::ObjectRef o = handles().get(obj);
      if (!o) return automation::errnum::ObjectNotSet;
      fresh = handles().add(std::move(o));
    }
    clear(*v);
    v->type = BRENMOOR254_OBJECT;
    v->value.object = fresh;
    return 0;
  } catch (...) {
    return fail_current(nullptr);
  }
}

int32_t brenmoor254_variant_copy(brenmoor254_variant* dst, const brenmoor254_variant* src) {
  if (!dst || !src) return automation::errnum::InvalidCall;
  if (dst == src) return 0;
  try {
    brenmoor254_variant fresh;
    to_c(from_c(*src), fresh);
    if (src->type == BRENMOOR254_CURRENCY) {  // kept as it is rather than as a Double
      fresh.type = BRENMOOR254_CURRENCY;
      fresh.value.currency = src->value.currency;
    }
    clear(*dst);
    *dst = fresh;
    return 0;
  } catch (...) {
    return fail_current(nullptr);
  }
}

void brenmoor254_error_clear(brenmoor254_error* error) {
  if (!error) return;
  std::free(error->description);
  std::free(error->source);
  error->number = 0;
  error->description = nullptr;
  error->source = nullptr;
}

void brenmoor254_free(void* p) { std::free(p); }

int32_t brenmoor254_create(const char* progid, brenmoor254_object* out, brenmoor254_error* error) {
  if (out) *out = 0;
  try {
    if (!out) throw invalid_argument(u"no place for the handle");
    automation::ObjectRef o = frame::create_object(text_argument(progid, u"no identifier"));
    if (!o) throw automation::Error::cannot_create(text::from_utf8(progid));
    *out = handles().add(std::move(o));
    return 0;
  } catch (...) {
    return fail_current(error);
  }
}

int32_t brenmoor254_object_dup(brenmoor254_object obj, brenmoor254_object* out, brenmoor254_error* error) {
  if (out) *out = 0;
  try {
    if (!out) throw invalid_argument(u"no place for the handle");
    *out = handles().add(object_of(obj));
    return 0;
  } catch (...) {
    return fail_current(error);
  }
}

void brenmoor254_release(brenmoor254_object obj) {
  try {
    handles().remove(obj);
  } catch (...) {
    // An object's destructor that throws has nobody to report to.
  }
}

int32_t brenmoor254_invoke(brenmoor254_object obj, const char* member, int32_t kind, brenmoor254_variant* args,
                           size_t count, brenmoor254_variant* result, brenmoor254_error* error) {
  try {
    if (count != 0 && !args) throw invalid_argument(u"no arguments");
    automation::ObjectRef o = object_of(obj);
    if (!member) throw invalid_argument(u"no member name");
    const MemberName name(member);
    Arguments values(count);
    for (size_t i = 0; i < count; ++i) values.add(from_c(args[i]));
    automation::Variant r;
    try {
      r = call(o, name.view(), kind, values.span());
    } catch (...) {
      if (kind != BRENMOOR254_PROPERTY_PUT) write_back(args, values.span());
      throw;
    }
    if (kind != BRENMOOR254_PROPERTY_PUT) write_back(args, values.span());
    if (result) {
      brenmoor254_variant fresh;
      to_c(r, fresh);
      clear(*result);
      *result = fresh;
    }
    return 0;
  } catch (...) {
    return fail_current(error);
  }
}

int32_t brenmoor254_member_kinds(brenmoor254_object obj, const char* member, int32_t* kinds,
                                 brenmoor254_error* error) {
  if (kinds) *kinds = 0;
  try {
    if (!kinds) throw invalid_argument(u"no place for the kinds");
    automation::ObjectRef o = object_of(obj);
    const automation::ClassInfo& info = o->class_info();
    std::u16string name = text_argument(member, u"no member name");
    int32_t k = 0;
    if (info.find(name, automation::MemberKind::Method)) k |= BRENMOOR254_METHOD;
    if (const automation::Member* get = info.find(name, automation::MemberKind::Get)) {
      k |= BRENMOOR254_PROPERTY_GET;
      if (get->required > 0) k |= BRENMOOR254_GET_NEEDS_ARGUMENTS;
    }
    if (info.find(name, automation::MemberKind::Put)) k |= BRENMOOR254_PROPERTY_PUT;
    *kinds = k;
    return 0;
  } catch (...) {
    return fail_current(error);
  }
}

int32_t brenmoor254_class_name(brenmoor254_object obj, brenmoor254_variant* name, brenmoor254_error* error) {
  try {
    if (!name) throw invalid_argument(u"no place for the name");
    automation::ObjectRef o = object_of(obj);
    brenmoor254_variant fresh;
    to_c(automation::Variant(o->class_name()), fresh);
    clear(*name);
    *name = fresh;
    return 0;
  } catch (...) {
    return fail_current(error);
  }
}

struct brenmoor254_rows {
  std::vector<std::string> columns;
  std::vector<std::vector<automation::Variant>> rows;
};

int32_t brenmoor254_query(const char* connection_string, const char* sql, brenmoor254_rows** rows,
                          brenmoor254_error* error) {
  if (rows) *rows = nullptr;
  try {
    if (!rows) throw invalid_argument(u"no place for the rows");
    std::u16string statement = text_argument(sql, u"no statement");
    std::u16string connection = connection_string ? text::from_utf8(connection_string) : std::u16string();
    if (connection.empty()) connection = frame::context().connection_string;
    auto conn = db::open(connection);
    auto rs = conn->execute(statement);
    auto out = std::make_unique<brenmoor254_rows>();
    for (std::size_t i = 0; i < rs->column_count(); ++i) out->columns.push_back(text::to_utf8(rs->column_name(i)));
    for (; !rs->eof(); rs->move_next()) {
      std::vector<automation::Variant> row;
      row.reserve(out->columns.size());
      for (std::size_t i = 0; i < out->columns.size(); ++i) row.push_back(rs->value(i));
      out->rows.push_back(std::move(row));
    }
    conn->close();
    *rows = out.release();
    return 0;
  } catch (...) {
    return fail_current(error);
  }
}

size_t brenmoor254_rows_column_count(const brenmoor254_rows* rows) { return rows ? rows->columns.size() : 0; }

const char* brenmoor254_rows_column_name(const brenmoor254_rows* rows, size_t column) {
  if (!rows || column >= rows->columns.size()) return nullptr;
  return rows->columns[column].c_str();
}

size_t brenmoor254_rows_row_count(const brenmoor254_rows* rows) { return rows ? rows->rows.size() : 0; }

int32_t brenmoor254_rows_value(const brenmoor254_rows* rows, size_t row, size_t column, brenmoor254_variant* value) {
  if (!value) return automation::errnum::InvalidCall;
  if (!rows || row >= rows->rows.size() || column >= rows->columns.size())
    return automation::errnum::SubscriptOutOfRange;
  try {
    brenmoor254_variant fresh;
    to_c(rows->rows[row][column], fresh);
    clear(*value);
    *value = fresh;
    return 0;
  } catch (...) {
    return fail_current(nullptr);
  }
}

void brenmoor254_rows_free(brenmoor254_rows* rows) { delete rows; }

int32_t brenmoor254_create_database(const char* path, int sample_data, int overwrite, brenmoor254_error* error) {
  try {
    if (!path || !*path) throw invalid_argument(u"no path");
    db::create_database(path, sample_data != 0, overwrite != 0);
    return 0;
  } catch (...) {
    return fail_current(error);
  }
}

}  // extern "C"
