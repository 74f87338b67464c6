#include "host/page_script.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <ostream>
#include <sstream>

#include "frame/classes.h"
#include "frame/error_patterns.h"
#include "frame/thread_context.h"
#include "platform/automation/object.h"
#include "platform/db/client.h"
#include "platform/text/dates.h"
#include "platform/text/text.h"

namespace brenmoor254::host {

using automation::Error;
using automation::ObjectRef;
using automation::Variant;
using automation::VarType;

namespace {

struct Malformed {
  std::string what;
};

std::string number_text(double d) {
  // JSON has no infinity or NaN: an infinity is written as a number beyond every double, which the
  // usual JSON readers turn into infinity; NaN has no number and is written as null.
  if (std::isnan(d)) return "null";
  if (std::isinf(d)) return d > 0 ? "1e999" : "-1e999";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

}  // namespace

std::string variant_json(const Variant& v) {
  std::string out = "{\"type\": ";
  write_json_string(out, Variant::type_name(v.type() == VarType::Missing ? VarType::Empty : v.type()));
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
    case VarType::Missing:
      break;
    case VarType::Boolean: out += v.as_bool() ? ", \"value\": true" : ", \"value\": false"; break;
    case VarType::Byte: out += ", \"value\": " + std::to_string(v.as_byte()); break;
    case VarType::Integer: out += ", \"value\": " + std::to_string(v.as_int16()); break;
    case VarType::Long: out += ", \"value\": " + std::to_string(v.as_long()); break;
    case VarType::Double: out += ", \"value\": " + number_text(v.as_double()); break;
    case VarType::Date: {
      std::u16string iso = text::format_iso(v.as_date(), false);
      iso[10] = u'T';
      out += ", \"value\": ";
      write_json_string(out, iso);
      break;
    }
    case VarType::String:
      out += ", \"value\": ";
      write_json_string(out, v.as_string());
      break;
    case VarType::Object:
      out += ", \"value\": ";
      write_json_string(out, v.as_object() ? v.as_object()->class_name() : u"Nothing");
      break;
  }
  out += "}";
  return out;
}

namespace {

std::string error_json(std::size_t step, const Error& e) {
  std::string out = "{\"step\": " + std::to_string(step) + ", \"error\": {\"number\": " + std::to_string(e.number()) +
                    ", \"description\": ";
  write_json_string(out, e.description());
  out += ", \"source\": ";
  write_json_string(out, e.source());
  out += "}}";
  return out;
}

Variant typed_number(const Json& j, const char16_t* kind) {
  if (!j.is(Json::Kind::Number)) throw Malformed{"\"" + text::to_utf8(kind) + "\" needs a number"};
  double d = j.number;
  auto whole = [&](double lo, double hi) {
    if (d != std::floor(d) || d < lo || d > hi) throw Malformed{"\"" + text::to_utf8(kind) + "\" out of range"};
  };
  std::u16string_view k = kind;
  if (k == u"int16") { whole(-32768, 32767); return Variant(static_cast<int16_t>(d)); }
  if (k == u"byte") { whole(0, 255); return Variant(static_cast<uint8_t>(d)); }
  if (k == u"long") { whole(-2147483648.0, 2147483647.0); return Variant(static_cast<int32_t>(d)); }
  return Variant(d);
}

}  // namespace

Variant json_argument(const Json& j) {
  switch (j.kind) {
    case Json::Kind::String: return Variant(j.string);
    case Json::Kind::Bool: return Variant(j.boolean);
    case Json::Kind::Null: return Variant::null();
    case Json::Kind::Number:
      if (j.integral && j.number >= -2147483648.0 && j.number <= 2147483647.0)
        return Variant(static_cast<int32_t>(j.number));
      return Variant(j.number);
    case Json::Kind::Array: throw Malformed{"an argument may not be an array"};
    case Json::Kind::Object: break;
  }
  if (j.object.size() != 1) throw Malformed{"an argument object has exactly one key"};
  const auto& [key, val] = j.object[0];
  if (key == u"missing" || key == u"empty") {
    if (!val.is(Json::Kind::Bool) || !val.boolean) throw Malformed{"\"" + text::to_utf8(key) + "\" takes true"};
    return key == u"missing" ? Variant::missing() : Variant();
  }
  if (key == u"int16" || key == u"byte" || key == u"long" || key == u"double") return typed_number(val, key.c_str());
  if (key == u"date") {
    if (!val.is(Json::Kind::String)) throw Malformed{"\"date\" takes a text"};
    // YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS
    const std::u16string& s = val.string;
    bool ok = (s.size() == 10 || (s.size() == 19 && s[10] == u'T')) && s[4] == u'-' && s[7] == u'-';
    std::optional<automation::Date> d;
    if (ok) d = text::parse_date(s);
    if (!d) throw Malformed{"\"date\" takes YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS"};
    return Variant(*d);
  }
  if (key == u"object") throw Malformed{"internal: object arguments are resolved by the runner"};
  throw Malformed{"unknown argument form \"" + text::to_utf8(key) + "\""};
}

namespace {

class Runner {
 public:
  Runner(std::ostream& out) : out_(out) {}

  void step(std::size_t index, const Json& s) {
    if (!s.is(Json::Kind::Object)) throw Malformed{"a step is a JSON object"};
    static const char16_t* const kinds[] = {u"create", u"call", u"get", u"put", u"sql"};
    const char16_t* kind = nullptr;
    for (const char16_t* k : kinds)
      if (s.find(k)) {
        if (kind) throw Malformed{"a step has one of create, call, get, put, sql"};
        kind = k;
      }
    if (!kind) throw Malformed{"a step has one of create, call, get, put, sql"};
    std::u16string_view k = kind;
    const std::set<std::u16string_view>* allowed = nullptr;
    static const std::set<std::u16string_view> create_keys{u"create", u"as"}, call_keys{u"call", u"member", u"args", u"as"},
        get_keys{u"get", u"member", u"as"}, put_keys{u"put", u"member", u"value"}, sql_keys{u"sql", u"connection"};
    if (k == u"create") allowed = &create_keys;
    else if (k == u"call") allowed = &call_keys;
    else if (k == u"get") allowed = &get_keys;
    else if (k == u"put") allowed = &put_keys;
    else allowed = &sql_keys;
    for (const auto& [key, v] : s.object)
      if (!allowed->count(key)) throw Malformed{"unknown field \"" + text::to_utf8(key) + "\""};

    const std::string head = "{\"step\": " + std::to_string(index);
    if (k == u"create") {
      std::u16string progid = text_field(s, u"create");
      std::u16string as = text_field(s, u"as");
      run(index, [&] {
        objects_[as] = frame::create_object(progid);
        out_ << head << ", \"object\": ";
        std::string n;
        write_json_string(n, as);
        out_ << n << "}\n";
      });
    } else if (k == u"call") {
      std::u16string name = text_field(s, u"call"), member = text_field(s, u"member");
      std::u16string as = optional_text(s, u"as");
      std::vector<const Json*> raw;
      if (const Json* a = s.find(u"args")) {
        if (!a->is(Json::Kind::Array)) throw Malformed{"\"args\" is an array"};
        for (const Json& x : a->array) raw.push_back(&x);
      }
      std::vector<Variant> args;
      std::vector<std::u16string> object_args;  // names to resolve at run time
      for (const Json* x : raw) args.push_back(argument(*x));
      run(index, [&] {
        resolve_objects(raw, args);
        Variant r = object(name)->invoke(member, std::span<Variant>(args.data(), args.size()));
        bind(as, r);
        out_ << head << ", \"result\": " << variant_json(r) << ", \"args\": [";
        for (std::size_t i = 0; i < args.size(); ++i) out_ << (i ? ", " : "") << variant_json(args[i]);
        out_ << "]}\n";
      });
    } else if (k == u"get") {
      std::u16string name = text_field(s, u"get"), member = text_field(s, u"member");
      std::u16string as = optional_text(s, u"as");
      run(index, [&] {
        Variant r = object(name)->get(member);
        bind(as, r);
        out_ << head << ", \"result\": " << variant_json(r) << "}\n";
      });
    } else if (k == u"put") {
      std::u16string name = text_field(s, u"put"), member = text_field(s, u"member");
      const Json* value = s.find(u"value");
      if (!value) throw Malformed{"a put step needs \"value\""};
      std::vector<const Json*> raw{value};
      std::vector<Variant> args{argument(*value)};
      run(index, [&] {
        resolve_objects(raw, args);
        object(name)->put(member, args[0]);
        out_ << head << "}\n";
      });
    } else {
      std::u16string sql = text_field(s, u"sql");
      std::u16string connection = optional_text(s, u"connection");
      run(index, [&] {
        auto conn = db::open(connection.empty() ? frame::context().connection_string : connection);
        auto rows = conn->execute(sql);
        std::string line = head + ", \"columns\": [";
        for (std::size_t i = 0; i < rows->column_count(); ++i) {
          if (i) line += ", ";
          write_json_string(line, rows->column_name(i));
        }
        line += "], \"rows\": [";
        bool first = true;
        for (; !rows->eof(); rows->move_next()) {
          line += first ? "[" : ", [";
          first = false;
          for (std::size_t i = 0; i < rows->column_count(); ++i) line += (i ? ", " : "") + variant_json(rows->value(i));
          line += "]";
        }
        line += "]}";
        out_ << line << "\n";
      });
    }
  }

 private:
  template <class F>
  void run(std::size_t index, F&& f) {
    try {
      f();
    } catch (...) {
      out_ << error_json(index, frame::as_error(std::current_exception())) << "\n";
    }
    out_.flush();
  }

  static std::u16string text_field(const Json& s, const char16_t* key) {
    const Json* v = s.find(key);
    if (!v || !v->is(Json::Kind::String)) throw Malformed{"\"" + text::to_utf8(key) + "\" needs a text"};
    return v->string;
  }
  static std::u16string optional_text(const Json& s, const char16_t* key) {
    const Json* v = s.find(key);
    if (!v) return u"";
    if (!v->is(Json::Kind::String)) throw Malformed{"\"" + text::to_utf8(key) + "\" needs a text"};
    return v->string;
  }

  // Arguments are checked before the step runs; object references are looked up when it runs.
  static Variant argument(const Json& j) {
    if (j.is(Json::Kind::Object) && j.object.size() == 1 && j.object[0].key == u"object") {
      if (!j.object[0].value.is(Json::Kind::String)) throw Malformed{"\"object\" takes a name"};
      return Variant();
    }
    return json_argument(j);
  }
  void resolve_objects(const std::vector<const Json*>& raw, std::vector<Variant>& args) {
    for (std::size_t i = 0; i < raw.size(); ++i)
      if (raw[i]->is(Json::Kind::Object) && raw[i]->object.size() == 1 && raw[i]->object[0].key == u"object")
        args[i] = Variant(object(raw[i]->object[0].value.string));
  }

  const ObjectRef& object(const std::u16string& name) {
    auto it = objects_.find(name);
    if (it == objects_.end() || !it->second)
      throw Error(automation::errnum::ObjectNotSet, u"Object variable not set: '" + name + u"'");
    return it->second;
  }
  void bind(const std::u16string& as, const Variant& r) {
    if (!as.empty() && r.is_object()) objects_[as] = r.as_object();
  }

  std::ostream& out_;
  std::map<std::u16string, ObjectRef> objects_;
};

}  // namespace

int run_script(const std::string& script_utf8, std::ostream& out, std::ostream& err) {
  Json script;
  try {
    script = parse_json(script_utf8);
  } catch (const JsonError& e) {
    err << "brenmoor254 run: " << e.what() << "\n";
    return kScriptMalformed;
  }
  if (!script.is(Json::Kind::Array)) {
    err << "brenmoor254 run: a page script is a JSON array of steps\n";
    return kScriptMalformed;
  }
  // The script's objects go when it ends, as a page's do; cycles among them are broken then.
  struct CollectAtEnd {
    ~CollectAtEnd() { automation::collect_cycles(); }
  } collect_at_end;
  Runner runner(out);
  for (std::size_t i = 0; i < script.array.size(); ++i) {
    try {
      runner.step(i, script.array[i]);
    } catch (const Malformed& m) {
      err << "brenmoor254 run: step " << i << " is malformed: " << m.what << "\n";
      return kScriptMalformed;
    }
  }
  return kScriptOk;
}

int run_call(const std::string& progid, const std::string& member, const std::vector<std::string>& args,
             std::ostream& out, std::ostream& err) {
  std::string script = "[{\"create\": ";
  write_json_string(script, text::from_utf8(progid));
  script += ", \"as\": \"o\"}, {\"call\": \"o\", \"member\": ";
  write_json_string(script, text::from_utf8(member));
  script += ", \"args\": [";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) script += ", ";
    try {
      parse_json(args[i]);
      script += args[i];
    } catch (const JsonError&) {
      write_json_string(script, text::from_utf8(args[i]));
    }
  }
  script += "]}]";
  std::ostringstream lines;
  int rc = run_script(script, lines, err);
  if (rc != kScriptOk) return rc;
  // The creation's line when it failed (the call then only fails for want of the object), else the call's.
  std::istringstream in(lines.str());
  std::string created, called;
  std::getline(in, created);
  std::getline(in, called);
  const bool creation_failed = created.find("\"error\"") != std::string::npos;
  const std::string& shown = creation_failed ? created : called;
  out << shown << "\n";
  return shown.find("\"error\"") != std::string::npos ? kScriptFailed : kScriptOk;
}

}  // namespace brenmoor254::host
