#include "frame/general.h"

#include <unordered_map>

#include "frame/thread_context.h"
#include "platform/automation/collections.h"
#include "platform/db/client.h"
#include "platform/text/escape.h"
#include "platform/text/text.h"

namespace brenmoor254::frame {

using automation::Error;
using automation::ObjectRef;
using automation::VarType;

namespace {

// The apostrophe is the one character SQL quoting doubles.
struct Apostrophes {
  static bool special(char16_t c) { return c == u'\''; }
  text::escape::Step replace(const char16_t* s, std::size_t i, std::size_t, char16_t* out) const {
    out[0] = out[1] = s[i];
    return {s[i] == u'\'' ? 2u : 1u, 1};
  }
#if BRENMOOR254_ESCAPE_X86
  static __m128i candidates(__m128i b) { return text::escape::any_of<'\''>(b); }
  __attribute__((target("avx2"))) static __m256i candidates(__m256i b) { return text::escape::any_of<'\''>(b); }
#endif
};

}  // namespace

std::u16string QuoteSql(std::u16string_view s) { return text::escape::encode<Apostrophes>(s); }

std::u16string ConnectionStringOf() { return context().connection_string; }

namespace {

// The connection of the thread's outermost ReadsTogether, opened at its first statement.
struct SharedReads {
  int depth = 0;
  std::u16string connection_string;
  std::unique_ptr<db::Connection> connection;
  // The labels read through the connection, by cache key: within one snapshot a label asked for
  // again (a form asks for some twice) reads the same row. A write through a runner forgets them.
  std::unordered_map<std::u16string, Variant> labels;
  const Variant* label(const std::u16string& key) const {
    if (depth == 0 || !connection || connection_string != context().connection_string) return nullptr;
    auto it = labels.find(key);
    return it == labels.end() ? nullptr : &it->second;
  }
  void close() {
    labels.clear();
    if (!connection) return;
    std::unique_ptr<db::Connection> c = std::move(connection);
    c->end_reads();
    c->close();
  }
};

SharedReads& shared_reads() {
  thread_local SharedReads s;
  return s;
}

// A runner's connection: its own, or the one its thread's reads share.
class Opened {
 public:
  // writes: the statement may change what the thread's shared reads have read
  explicit Opened(std::u16string_view connectionString, bool writes = false) {
    apply_connection_string(connectionString);
    const std::u16string& cs = context().connection_string;
    SharedReads& shared = shared_reads();
    if (shared.depth == 0) {
      own_ = db::open(cs);
      conn_ = own_.get();
      return;
    }
    if (!shared.connection || shared.connection_string != cs) {
      shared.close();
      shared.connection = db::open(cs);
      shared.connection_string = cs;
      shared.connection->begin_reads();
    }
    if (writes) shared.labels.clear();
    conn_ = shared.connection.get();
  }
  db::Connection* operator->() const { return conn_; }

 private:
  std::unique_ptr<db::Connection> own_;
  db::Connection* conn_;
};

// First column of the first row, trimmed (a text with one space appended, then trimmed, as the
// site's pages did it: the same as trimmed); empty when there is none.
std::u16string first_value_text(std::u16string_view sql, std::u16string_view connectionString) {
  Opened conn(connectionString);
  auto rows = conn->execute(sql);
  if (rows->eof() || rows->column_count() == 0) return u"";
  Variant v = rows->value(std::size_t{0});
  if (std::u16string* t = v.string_if()) return text::trim(std::move(*t));  // no copy of the value's text
  return text::trim(automation::to_text_or_empty(v));
}

}  // namespace

ReadsTogether::ReadsTogether() { ++shared_reads().depth; }

ReadsTogether::~ReadsTogether() {
  SharedReads& shared = shared_reads();
  if (--shared.depth > 0) return;
  try {
    shared.close();
  } catch (...) {
    shared.connection.reset();  // a destructor throws nothing; the handle is dropped instead
  }
}

void RunStatement(std::u16string_view sql, std::u16string_view connectionString) {
  Opened(connectionString, true)->execute(sql);
}

Variant RunScalar(std::u16string_view sql, std::u16string_view connectionString) {
  std::u16string t = first_value_text(sql, connectionString);
  return t.empty() ? Variant(false) : Variant(std::move(t));
}

Variant RunScalarText(std::u16string_view sql, std::u16string_view connectionString) {
  return Variant(first_value_text(sql, connectionString));
}

Variant RunInsert(std::u16string_view sql, std::u16string_view connectionString) {
  Opened conn(connectionString, true);  // a failure to connect reaches the caller
  try {
    std::u16string batch = u"SET NOCOUNT ON\r\n";
    batch.append(sql);
    batch.append(u"\r\nSELECT SCOPE_IDENTITY() as IDENT");
    auto rows = conn->execute(batch);
    return rows->value(u"IDENT");
  } catch (const Error&) {
    return Variant(false);
  }
}

// ---- settings and labels

namespace {

// The three read operations of the page's cache dictionaries.
struct Cache {
  const ObjectRef& obj;
  int32_t count() const {
    if (!obj) return 0;
    if (auto* d = dynamic_cast<const automation::CacheDictionary*>(obj.get())) return d->Count();
    return automation::to_long(obj->get(u"Count"));
  }
  bool exists(std::u16string_view key) const { return automation::to_bool(obj->call(u"Exists", key)); }
  Variant item(std::u16string_view key) const { return obj->call(u"Item", key); }
  // The value for a key when the cache is loaded and has it; a null value becomes "". The site's
  // own dictionary answers the count, key test and value in one hashed look-up; another object
  // is asked its three operations by name.
  bool lookup(std::u16string_view key, Variant& out) const {
    if (auto* d = dynamic_cast<const automation::CacheDictionary*>(obj.get())) {
      const Variant* v = d->Count() > 0 ? d->find(key) : nullptr;
      if (v == nullptr) return false;
      out = v->is_null() ? Variant(u"") : *v;
      return true;
    }
    if (count() <= 0 || !exists(key)) return false;
    out = item(key);
    if (out.is_null()) out = Variant(u"");
    return true;
  }
};

bool is_nothing_found(const Variant& v) { return v.type() == VarType::Boolean && !v.as_bool(); }

}  // namespace

Variant GetSetting(std::u16string_view key, int16_t typeCode) {
  Variant found;
  if (!Cache{context().web_config_cache}.lookup(key, found))
    found = RunScalar(u"SELECT setting FROM web_config WHERE global_config = '" + QuoteSql(key) + u"'");
  const bool nothing = is_nothing_found(found);
  switch (typeCode) {
    case 1: return nothing ? Variant(int16_t{0}) : Variant(automation::to_int16(found));
    case 2: return nothing ? Variant(automation::Date{0}) : Variant(automation::to_date(found));
    case 3: return nothing ? Variant(u"") : Variant(automation::to_string(found));
    case 4: return nothing ? Variant(false) : Variant(automation::to_bool(found));
    default: return found;
  }
}

Variant GetLabelText(std::u16string_view area, std::u16string_view label, std::u16string_view defaultText) {
  ThreadContext& ctx = context();
  bool editing = false;
  if (automation::to_bool(GetSetting(u"globalShowLabel", 4))) {
    editing = !automation::to_bool(GetSetting(u"globalLabelsMyIPOnly", 4)) ||
              text::trim(ctx.remote_host_ip) == text::trim(automation::to_string(GetSetting(u"globalLablesIPAddress", 3)));
  }

  Variant found;
  const std::u16string id = text::decimal(ctx.text_id);
  std::u16string key;
  key.reserve(area.size() + label.size() + id.size());
  key.append(area).append(label).append(id);
  if (!Cache{ctx.show_text_cache}.lookup(key, found)) {
    SharedReads& shared = shared_reads();
    if (const Variant* seen = shared.label(key)) {
      found = *seen;
    } else {
      found = RunScalar(u"SELECT web_text FROM web_text WHERE web_text_area = '" + QuoteSql(area) +
                        u"' AND web_text_label = '" + QuoteSql(label) + u"' AND text_id = " + id);
      if (shared.depth > 0) shared.labels.emplace(std::move(key), found);
    }
  }

  std::u16string result;
  if (!is_nothing_found(found) && found.is_string() && found.as_string() == u"[/BLANK]") {
    result.clear();
  } else if (is_nothing_found(found)) {
    result = std::u16string(defaultText);
  } else {
    result = found.is_string() ? std::move(*found.string_if()) : automation::to_string(found);
    if (result.empty()) result = std::u16string(defaultText);
  }

  if (editing) {
    const std::u16string qa = QuoteSql(area), ql = QuoteSql(label);
    Variant existing = RunScalar(u"SELECT web_text_label FROM web_text WHERE web_text_area = '" + qa +
                                 u"' AND web_text_label = '" + ql + u"'");
    if (is_nothing_found(existing) || text::lcase(automation::to_string(existing)) != text::lcase(label))
      RunStatement(u"INSERT into web_text (web_text_label, web_text_area, text_id) VALUES ('" + ql + u"', '" + qa +
                   u"', 1)");
    result = u"(" + std::u16string(area) + u"/" + std::u16string(label) + u")" + result;
    if (text::contains(result, u"[/VAR]")) result += u"<br><b><i> VAR available</i></b>";
    if (text::contains(result, u"[/VAR1]")) result += u"<br><b><i> VAR1 available</i></b>";
    if (text::contains(result, u"[/VAR2]")) result += u"<br><b><i> VAR2 available</i></b>";
    result = text::replace_all(result, u"[/VAR]", u"<i>(var)</i><u>[/VAR]</u>");
    result = text::replace_all(result, u"[/VAR1]", u"<i>(var1)</i><u>[/VAR1]</u>");
    result = text::replace_all(result, u"[/VAR2]", u"<i>(var2)</i><u>[/VAR2]</u>");
  }
  return Variant(std::move(result));
}

}  // namespace brenmoor254::frame
