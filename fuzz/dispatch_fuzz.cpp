// The dispatch interface as a page drives it: the input picks a class, then a few calls on it (or
// on objects those calls returned), each a member, an argument count and variant arguments of any
// type, against a fresh sample database. Every call returns or fails with an automation error of
// a number pages know; the sanitizers watch memory and undefined behaviour underneath.
// Arguments that name files or databases are drawn from names inside the fuzzing folder (or, from
// the input, texts without "/"), so no call reaches a file elsewhere.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "frame/classes.h"
#include "platform/automation/object.h"
#include "platform/automation/registry.h"
#include "platform/text/text.h"
#include "support/fuzz_env.h"

using namespace brenmoor254;
using automation::Date;
using automation::Member;
using automation::MemberKind;
using automation::ObjectRef;
using automation::Variant;

namespace {

const std::vector<std::u16string>& progids() { return frame::class_registry().progids(); }

// The CPD template, copied into the fuzzing folder once.
const std::u16string& template_path() {
  static const std::u16string path = [] {
    const std::string copy = fuzz::workspace_file("template.dotx");
    std::filesystem::copy_file(BRENMOOR254_BINARY_DIR "/templates/cpd-statement.dotx", copy,
                               std::filesystem::copy_options::overwrite_existing);
    return text::from_utf8(copy);
  }();
  return path;
}

enum class Place { None, Connection, Template, Save, File };

bool has(const std::u16string& lower, std::u16string_view part) { return lower.find(part) != std::u16string::npos; }

// What a text argument may name, by the names of the member and the parameter.
Place place_of(const Member& m, std::size_t i) {
  const std::u16string member = text::lcase(m.name);
  const std::u16string param = i < m.params.size() ? text::lcase(std::u16string(m.params[i].name)) : u"";
  if (has(param, u"connection") || has(param, u"conection") || has(member, u"connection")) return Place::Connection;
  if (has(param, u"template")) return Place::Template;
  if (has(param, u"save")) return Place::Save;
  if (has(param, u"file") || has(param, u"sql")) return Place::File;  // SQL may name files to attach
  return Place::None;
}

std::u16string without_slashes(std::u16string s) {
  std::replace(s.begin(), s.end(), u'/', u'_');
  return s;
}

std::u16string place_text(FuzzedDataProvider& in, Place place) {
  const int pick = in.ConsumeIntegralInRange(0, 3);
  switch (place) {
    case Place::Connection:
      if (pick == 0) return fuzz::database_connection_string();
      if (pick == 1) return u"Driver=SQLite;Database=" + text::from_utf8(fuzz::workspace_file("no-such-folder/x.db"));
      break;
    case Place::Template:
      if (pick == 0) return template_path();
      if (pick == 1) return text::from_utf8(fuzz::workspace_file("missing.dotx"));
      break;
    case Place::Save:
      if (pick == 0) return text::from_utf8(fuzz::workspace_file("saved.docx"));
      if (pick == 1) return text::from_utf8(fuzz::workspace_file("no-such-folder/saved.docx"));
      break;
    default:
      break;
  }
  return without_slashes(fuzz::consume_text(in, 128));
}

Variant dictionary(FuzzedDataProvider& in) {
  ObjectRef d = frame::create_object(u"HalvaneDCT.Dictionary");
  for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n) {
    try {
      d->call(u"Add", fuzz::consume_text(in, 32), fuzz::consume_text(in, 32));
    } catch (const automation::Error& e) {
      fuzz::check_error_number(e, "HalvaneDCT.Dictionary.Add");
    }
  }
  return Variant(d);
}

Variant argument(FuzzedDataProvider& in, const Member& m, std::size_t i) {
  const Place place = place_of(m, i);
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0: return Variant();
    case 1: return Variant::null();
    case 2: return Variant::missing();
    case 3: return Variant(in.ConsumeBool());
    case 4: return Variant(in.ConsumeIntegral<uint8_t>());
    case 5: return Variant(in.ConsumeIntegral<int16_t>());
    case 6: return Variant(in.ConsumeIntegral<int32_t>());
    case 7: return Variant(in.ConsumeIntegralInRange<int32_t>(-1, 12));  // keys of the sample rows
    case 8: return Variant(fuzz::consume_double(in));
    case 9: return Variant(Date{fuzz::consume_double(in)});
    case 10: return Variant(ObjectRef());
    case 11: return dictionary(in);
    case 12: return Variant(frame::create_object(progids()[in.ConsumeIntegralInRange<std::size_t>(0, progids().size() - 1)]));
    default: return Variant(place_text(in, place));
  }
}

// The setup a page makes before working calls: the database, and a document open for WordDoc.
void prepare(FuzzedDataProvider& in, const ObjectRef& obj, const std::u16string& connection) {
  if (!in.ConsumeBool()) return;
  const auto& info = obj->class_info();
  try {
    for (const char16_t* name : {u"DNSConnectionString", u"ConnectionString"})
      if (info.find(name, MemberKind::Put)) obj->put(name, Variant(connection));
    if (info.find(u"Connection", MemberKind::Method)) obj->call(u"Connection", connection);
    if (info.find(u"SetOptions", MemberKind::Method)) obj->call(u"SetOptions", template_path());
  } catch (const automation::Error& e) {
    fuzz::check_error_number(e, "setup");
  }
}

void call_one(FuzzedDataProvider& in, std::vector<ObjectRef>& pool) {
  const ObjectRef target = pool[in.ConsumeIntegralInRange<std::size_t>(0, pool.size() - 1)];
  const auto& members = target->class_info().members();
  if (members.empty()) return;
  const Member& m = members[in.ConsumeIntegralInRange<std::size_t>(0, members.size() - 1)];
  const std::size_t count =
      m.kind == MemberKind::Put ? 1 : in.ConsumeIntegralInRange<std::size_t>(0, m.params.size() + 1);
  std::vector<Variant> args;
  for (std::size_t i = 0; i < count; ++i) args.push_back(argument(in, m, i));
  const std::string where = fuzz::u8(target->class_name()) + "." + fuzz::u8(m.name);
  try {
    Variant result;
    if (m.kind == MemberKind::Put) target->put(m.name, args[0]);
    else if (m.kind == MemberKind::Get) result = target->get(m.name, std::span<Variant>(args.data(), args.size()));
    else result = target->invoke(m.name, std::span<Variant>(args.data(), args.size()));
    if (result.is_object() && result.as_object() && pool.size() < 8) pool.push_back(result.as_object());
  } catch (const automation::Error& e) {
    fuzz::check_error_number(e, where);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::u16string connection = fuzz::fresh_sample_database();
  std::vector<ObjectRef> pool{
      frame::create_object(progids()[in.ConsumeIntegralInRange<std::size_t>(0, progids().size() - 1)])};
  prepare(in, pool.front(), connection);
  for (int calls = in.ConsumeIntegralInRange(1, 6); calls > 0 && in.remaining_bytes() > 0; --calls) call_one(in, pool);
  return 0;
}
