// Robustness sweep: every member of every registered class, called through the dispatch interface
// with hostile arguments (left out, Null, wrong types, boundary numbers, long and odd texts, too many
// and too few). Whatever a page hands in, a call either returns or fails with an automation error;
// any other exception (or an automation error that only wraps one) is a fault. Run under the
// sanitizer build, the same sweep also shows memory and undefined-behaviour faults.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zip.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <cctype>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/automation/collections.h"
#include "platform/db/client.h"
#include "support/config_file.h"
#include "support/fixtures.h"
#include "support/postgres_server.h"

namespace brenmoor254::testing {
namespace {

using automation::Date;
using automation::Member;
using automation::MemberKind;

struct Hostile {
  std::string label;
  Variant value;
};

std::vector<Hostile> hostile_values() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::u16string with_nul = u"ab";
  with_nul += char16_t(0);
  with_nul += u"cd";
  return {
      {"Null", Variant::null()},
      {"Nothing", Variant(ObjectRef())},
      // An object where a text or number is expected.
      {"object", Variant(create(u"HalvaneDCT.Dictionary"))},
      // An object without the members a cache dictionary or a collection has.
      {"other object", Variant(create(u"brenmoor254.cMD5"))},
      {"\"abc\"", Variant(u"abc")},
      {"\"\"", Variant(u"")},
      {"true", Variant(true)},
      {"Byte 255", Variant(uint8_t(255))},
      {"Integer -32768", Variant(int16_t(-32768))},
      {"0", Variant(int32_t(0))},
      {"-1", Variant(int32_t(-1))},
      {"32767", Variant(int32_t(32767))},
      {"32768", Variant(int32_t(32768))},
      {"2147483647", Variant(int32_t(2147483647))},
      {"-2147483648", Variant(int32_t(-2147483647 - 1))},
      {"1e308", Variant(1e308)},
      {"-1e308", Variant(-1e308)},
      {"NaN", Variant(nan)},
      {"Infinity", Variant(inf)},
      {"0.5", Variant(0.5)},
      {"Date 1e308", Variant(Date{1e308})},
      {"Date -1e308", Variant(Date{-1e308})},
      {"Date NaN", Variant(Date{nan})},
      {"\"1e400\"", Variant(u"1e400")},
      {"\"&HFFFFFFFF\"", Variant(u"&HFFFFFFFF")},
      {"\"-32769\"", Variant(u"-32769")},
      {"\"99999999999\"", Variant(u"99999999999")},
      {"100k text", Variant(std::u16string(100000, u'x'))},
      {"100k quotes", Variant(std::u16string(100000, u'\''))},
      {"100k digits", Variant(std::u16string(100000, u'9'))},
      {"100k non-ANSI", Variant(std::u16string(100000, u'\u4E2D'))},
      {"100k line breaks", Variant(std::u16string(50000, u'\r') + std::u16string(50000, u'\n'))},
      {"1.5", Variant(1.5)},
      {"32767.5", Variant(32767.5)},
      {"2147483647.5", Variant(2147483647.5)},
      {"5e-324", Variant(5e-324)},
      {"\"-0.5\"", Variant(u"-0.5")},
      {"blank", Variant(u" \t ")},
      {"text with NUL", Variant(with_nul)},
      {"lone high surrogate", Variant(std::u16string(u"a") + char16_t(0xD800) + u"b")},
      {"lone low surrogate", Variant(std::u16string(1, char16_t(0xDC00)))},
      {"quotes", Variant(u"O'Brien \"x\" '' ]] [[ --; /*")},
      {"CR/LF", Variant(u"a\r\nb\rc\nd\r\n")},
      {"markup", Variant(u"<script>&amp;</script>|||%%%{{}}")},
      {"non-ANSI", Variant(u"\u20AC\u4E2D\U0001F600\u0100")},
      {"date text", Variant(u"31/12/9999 23:59:59")},
      {"bad date text", Variant(u"31/02/2020")},
      {"Missing", Variant::missing()},
  };
}

struct Baseline {
  std::string label;
  Variant value;
};

// The values the other arguments hold while one argument is hostile: one that stops many members
// early, and two that let them go further.
std::vector<Baseline> baselines() {
  return {{"Empty", Variant()}, {"1", Variant(int32_t(1))}, {"\"1\"", Variant(u"1")}};
}

// The CPD template zipped from its parts, so that the document members work on a real document.
std::string make_template(const TempDir& dir) {
  const std::filesystem::path parts = BRENMOOR254_SOURCE_DIR "/examples/templates/cpd-statement";
  const std::string out = dir.file("template.dotx");
  int err = 0;
  zip_t* z = zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(z, nullptr);
  if (!z) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(parts)) {
    if (!e.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(e.path(), parts).generic_string();
    zip_source_t* src = zip_source_file(z, e.path().c_str(), 0, -1);
    EXPECT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0) << name;
  }
  EXPECT_EQ(zip_close(z), 0);
  return out;
}

std::string describe(const std::u16string& cls, const Member& m, const std::vector<std::string>& labels) {
  std::string s = u8(cls) + "." + u8(m.name) + (m.kind == MemberKind::Put ? " = " : "(");
  for (std::size_t i = 0; i < labels.size(); ++i) s += (i ? ", " : "") + labels[i];
  if (m.kind != MemberKind::Put) s += ")";
  return s;
}

class RobustnessTest : public SampleDatabaseTest, public ::testing::WithParamInterface<std::u16string> {
 protected:
  void SetUp() override {
    SampleDatabaseTest::SetUp();
    // Members that take file names (INI files, documents to save) resolve bare names in the working
    // folder or the configured one: both are this test's folder, so nothing lands elsewhere.
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    std::ofstream(dir_.file("classes.reg"), std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_CLASSES_ROOT\\Some.Thing\\CLSID]\r\n@=\"{11111111-2222-3333-4444-555555555555}\"\r\n"
           "[HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32]\r\n"
           "@=\"" + dir_.file("missing.so") + "\"\r\n";
    if (!on_postgres()) std::filesystem::copy_file(db_path_, dir_.file("snapshot.db"));
    else
      for (const char16_t* t : kGrowing) grown_from_.push_back(scalar(u"SELECT isNull(max(" + std::u16string(t) + u"_ref), 0) FROM " + t));
    template_ = text::from_utf8(make_template(dir_));
    config_.emplace(dir_, "[brenmoor254]\nCipherKey=Kx7#pQ2!mZ9@aB\nIniFolder=" + dir_.path().string() +
                              "\nRegistry=" + dir_.file("classes.reg") + "\n");
  }
  void TearDown() override {
    config_.reset();
    std::filesystem::current_path(old_cwd_);
    SampleDatabaseTest::TearDown();
  }

  // A fresh object and thread context for each member, so that what one member's hostile calls
  // stored (a bad connection string, the debug switch) does not hide the next member's faults.
  ObjectRef fresh_object() {
    reset_thread_context();
    frame::context().connection_string = connection_string_;
    ObjectRef obj = create(GetParam());
    for (const char16_t* name : {u"DNSConnectionString", u"ConnectionString"}) {
      if (obj->class_info().find(name, MemberKind::Put)) obj->put(name, Variant(connection_string_));
    }
    // A document open from the template, for the members that fill and save one.
    if (obj->class_info().find(u"SetOptions", MemberKind::Method)) obj->call(u"SetOptions", template_);
    return obj;
  }

  // The arguments of a plausible call: every one the baseline, but a connection string the test
  // database's (any other text would replace the thread's and keep later calls from the engine),
  // a document template the real one (and one of its bookmarks), and a document to save in the
  // test's folder.
  std::vector<Variant> plausible(const Member& m, std::size_t n, const Variant& baseline) const {
    std::vector<Variant> args(n, baseline);
    if (baseline.is_empty()) return args;
    for (std::size_t i = 0; i < n && i < m.params.size(); ++i) {
      const std::u16string name = text::lcase(std::u16string(m.params[i].name));
      if (name.find(u"connection") != std::u16string::npos) args[i] = Variant(connection_string_);
      else if (name == u"templatename") args[i] = Variant(template_);
      else if (name == u"bookname") args[i] = Variant(u"MemberName");
      else if (name == u"savename") args[i] = Variant(text::from_utf8(dir_.file("saved.docx")));
    }
    return args;
  }

  // Makes one call; records anything but a clean return or a plain automation error.
  // Objects a call returns (a report's page instance, its parameter set) are kept for a sweep of
  // their own, since they carry state a freshly created object does not have.
  void attempt(const ObjectRef& obj, const Member& m, std::vector<Variant> args, const std::vector<std::string>& labels) {
    std::string fault;
    try {
      Variant result;
      if (m.kind == MemberKind::Put) obj->put(m.name, args.at(0));
      else if (m.kind == MemberKind::Get) result = obj->get(m.name, std::span<Variant>(args.data(), args.size()));
      else result = obj->invoke(m.name, std::span<Variant>(args.data(), args.size()));
      if (result.is_object() && result.as_object() && returned_.size() < 50) returned_.push_back(result.as_object());
    } catch (const automation::Error& e) {
      // Number 51 is what the catching methods make of an exception that was no automation error.
      if (e.number() == 51) fault = "automation error 51: " + std::string(e.what());
    } catch (const std::exception& e) {
      fault = std::string(typeid(e).name()) + ": " + e.what();
    } catch (...) {
      fault = "an exception that is no std::exception";
    }
    // Methods that catch describe what they caught in LastError or ErrDesc.
    if (fault.empty()) {
      for (const char16_t* name : {u"LastError", u"ErrDesc"}) {
        if (!obj->class_info().find(name, MemberKind::Get)) continue;
        std::u16string d = automation::to_text_or_empty(obj->get(name));
        if (d.find(u"Internal error") != std::u16string::npos) fault = u8(name) + " says " + u8(d.substr(0, 200));
      }
    }
    ++calls_;
    if (kStoresMore.count(m.name)) restore_database();
    if (m.name == u"ProfileSaveItem") remove_written_files();
    if (fault.empty()) return;
    const std::string key = u8(m.name) + ": " + fault.substr(0, 200);
    if (seen_.insert(key).second)
      faults_.push_back(describe(obj->class_name(), m, labels) + " -> " + fault.substr(0, 300));
  }

  // CreateNewPageInstance loads the stored report with all its page instances, adds one and saves
  // them all: a thousand calls on one database would take quadratic time. The database is put
  // back as it was after each of its calls.
  inline static const std::set<std::u16string> kStoresMore = {u"CreateNewPageInstance"};
  // on PostgreSQL: the tables CreateNewPageInstance adds rows to, and their highest keys before
  static constexpr const char16_t* kGrowing[] = {u"ReportPageInstance", u"ReportParameter"};
  std::vector<std::u16string> grown_from_;
  void restore_database() {
    if (on_postgres()) {
      // the rows the call added go (a new database per call would take a tenth of a second)
      exec(u"DELETE FROM ReportPageInstanceParameter WHERE ReportPageInstance_Ref > " + grown_from_[0] +
           u" OR ReportParameter_REF > " + grown_from_[1]);
      for (std::size_t i = 0; i < 2; ++i)
        exec(u"DELETE FROM " + std::u16string(kGrowing[i]) + u" WHERE " + kGrowing[i] + u"_ref > " + grown_from_[i]);
      return;
    }
    db::release_thread_pool();
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(db_path_ + suffix);
    std::filesystem::copy_file(dir_.file("snapshot.db"), db_path_, std::filesystem::copy_options::overwrite_existing);
  }

  // ProfileSaveItem rewrites its INI file whole: the files are removed after each call, so that a
  // thousand long values do not pile up in one file.
  void remove_written_files() {
    static const std::set<std::string> kept = {"snapshot.db", "template.dotx", "classes.reg", "brenmoor254.conf"};
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = e.path().filename().string();
      if (!kept.count(name) && name.rfind("site.db", 0) != 0) std::filesystem::remove_all(e.path());
    }
  }

  // Every property set to one value, then every method called with plausible arguments and with
  // that value: faults that need state (a report loaded, then its properties broken) show here.
  void sweep_with_state(const ObjectRef& obj, const std::string& label, const Variant& value) {
    const auto& members = obj->class_info().members();
    for (const Member& m : members)
      if (m.kind == MemberKind::Put) attempt(obj, m, {value}, {label});
    for (const Member& m : members) {
      if (m.kind == MemberKind::Put) continue;
      const std::size_t n = m.params.size();
      attempt(obj, m, plausible(m, n, Variant(int32_t(1))), std::vector<std::string>(n, "1"));
      attempt(obj, m, std::vector<Variant>(n, value), std::vector<std::string>(n, label));
    }
  }

  void sweep(const Member& m) {
    const auto hostiles = hostile_values();
    ObjectRef obj = fresh_object();
    // The member used as the other kinds: a method written as a property, a property called.
    for (MemberKind kind : {MemberKind::Put, MemberKind::Get, MemberKind::Method}) {
      Member other{m.name, kind, {}, 0, {}};
      attempt(obj, other, {Variant(u"1")}, {"\"1\""});
    }
    if (m.kind == MemberKind::Put) {
      attempt(obj, m, {Variant()}, {"Empty"});
      for (const auto& h : hostiles) attempt(obj, m, {h.value}, {h.label});
      return;
    }
    const std::size_t arity = m.params.size();
    std::set<std::size_t> counts{0, m.required, arity, arity + 1};
    if (m.required > 0) counts.insert(m.required - 1);
    for (std::size_t n : counts) {
      for (const auto& b : baselines()) attempt(obj, m, plausible(m, n, b.value), std::vector<std::string>(n, b.label));
      if (n == 0) continue;
      for (const auto& h : hostiles) attempt(obj, m, std::vector<Variant>(n, h.value), std::vector<std::string>(n, h.label));
      if (n != arity && n != m.required) continue;
      // One hostile argument at a time, the others plausible.
      for (std::size_t i = 0; i < n; ++i) {
        for (const auto& b : baselines()) {
          for (const auto& h : hostiles) {
            std::vector<Variant> args = plausible(m, n, b.value);
            std::vector<std::string> labels(n, b.label);
            args[i] = h.value;
            labels[i] = h.label;
            attempt(obj, m, std::move(args), labels);
          }
        }
      }
    }
  }

  std::optional<ConfigFile> config_;
  std::filesystem::path old_cwd_;
  std::set<std::string> seen_;
  std::vector<std::string> faults_;
  std::vector<ObjectRef> returned_;
  std::u16string template_;
  std::size_t calls_ = 0;
};

TEST_P(RobustnessTest, EveryMemberReturnsOrFailsWithAnAutomationError) {
  const ObjectRef probe = create(GetParam());
  const auto& members = probe->class_info().members();
  ASSERT_FALSE(members.empty());
  for (const Member& m : members) sweep(m);

  for (const auto& h : hostile_values()) sweep_with_state(fresh_object(), h.label, h.value);
  for (const auto& b : baselines()) sweep_with_state(fresh_object(), b.label, b.value);
  // With the debug switch on, the methods that catch describe their failures instead.
  for (const auto& h : hostile_values()) {
    ObjectRef o = fresh_object();
    frame::context().debug = true;
    sweep_with_state(o, h.label, h.value);
  }
  // The objects the calls returned, each swept once with what it holds.
  std::vector<ObjectRef> returned;
  returned.swap(returned_);
  for (const ObjectRef& r : returned)
    for (const auto& h : hostile_values()) sweep_with_state(r, h.label, h.value);
  returned_.clear();

  // Unknown members and the default member.
  ObjectRef obj = fresh_object();
  std::vector<Variant> none;
  for (const auto& h : hostile_values()) {
    if (!h.value.is_string() || h.value.as_string().empty()) continue;
    EXPECT_EQ(error_number([&] { obj->invoke(h.value.as_string(), none); }), automation::errnum::MemberNotSupported)
        << h.label;
    EXPECT_EQ(error_number([&] { create(GetParam() + h.value.as_string()); }), automation::errnum::CannotCreateObject)
        << h.label;
  }
  EXPECT_EQ(error_number([&] { obj->invoke(u"NoSuchMember", none); }), automation::errnum::MemberNotSupported);
  const int32_t by_default = error_number([&] { obj->invoke(u"", none); });
  EXPECT_TRUE(by_default == 0 || by_default == automation::errnum::MemberNotSupported ||
              by_default == automation::errnum::WrongArgumentCount)
      << by_default;

  std::string report;
  for (const auto& f : faults_) report += f + "\n";
  EXPECT_TRUE(faults_.empty()) << faults_.size() << " faulty calls of " << calls_ << ":\n" << report;

  // Whatever the calls wrote, the database file is still sound.
  if (!on_postgres()) {
    EXPECT_EQ(scalar(u"PRAGMA integrity_check"), u"ok");  // the embedded file's own check
  }
}

std::vector<std::u16string> registered_classes() { return frame::class_registry().progids(); }

INSTANTIATE_TEST_SUITE_P(AllClasses, RobustnessTest, ::testing::ValuesIn(registered_classes()),
                         [](const ::testing::TestParamInfo<std::u16string>& info) {
                           std::string name = u8(info.param);
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace brenmoor254::testing
