#include "support/fuzz_env.h"

#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "frame/thread_context.h"
#include "platform/db/client.h"
#include "platform/text/text.h"

namespace brenmoor254::fuzz {
namespace fs = std::filesystem;

namespace {

std::string make_workspace() {
  std::string pattern = (fs::temp_directory_path() / "brenmoor254-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) fail("cannot create the fuzzing folder");
  const fs::path dir = pattern;
  std::ofstream(dir / "classes.reg", std::ios::binary)
      << "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_CLASSES_ROOT\\Some.Thing\\CLSID]\r\n@=\"{11111111-2222-3333-4444-555555555555}\"\r\n"
         "[HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32]\r\n"
         "@=\"" + (dir / "missing.so").string() + "\"\r\n";
  std::ofstream(dir / "brenmoor254.conf", std::ios::binary)
      << "[brenmoor254]\nCipherKey=Kx7#pQ2!mZ9@aB\nIniFolder=" << dir.string()
      << "\nRegistry=" << (dir / "classes.reg").string() << "\n";
  setenv("BRENMOOR254_CONFIG", (dir / "brenmoor254.conf").c_str(), 1);
  // Relative names (databases, INI files, documents) resolve here.
  fs::current_path(dir);
  return dir.string();
}

// Removed at a normal exit; a crashed run leaves it in TMPDIR (scripts/run-fuzz clears that).
struct Workspace {
  std::string dir = make_workspace();
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

}  // namespace

const std::string& workspace() {
  static const Workspace w;
  return w.dir;
}

std::string workspace_file(std::string_view name) { return (fs::path(workspace()) / name).string(); }

std::u16string database_connection_string() {
  return u"Driver=SQLite;Database=" + text::from_utf8(workspace_file("site.db"));
}

std::u16string fresh_sample_database() {
  static const std::string snapshot = [] {
    const std::string path = workspace_file("sample.db");
    db::create_database(path, true, true);
    return path;
  }();
  db::release_thread_pool();
  const std::string db = workspace_file("site.db");
  for (const char* suffix : {"-wal", "-shm", "-journal"}) std::remove((db + suffix).c_str());
  fs::copy_file(snapshot, db, fs::copy_options::overwrite_existing);
  frame::context() = frame::ThreadContext{};
  frame::context().connection_string = database_connection_string();
  return frame::context().connection_string;
}

std::u16string consume_text(FuzzedDataProvider& in, std::size_t max_bytes) {
  return text::from_utf8(in.ConsumeRandomLengthString(max_bytes));
}

double consume_double(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: return in.ConsumeIntegralInRange(-40000, 40000);
    case 1: return in.ConsumeIntegralInRange(-70000, 70000) + 0.5;
    case 2: {
      static constexpr double limits[] = {-2147483648.5, -2147483648.0, 2147483647.0, 2147483647.5,
                                          -32768.5,      32767.5,       255.5,        -0.5,
                                          2958465.9999,  -657434.0,     1e15,         1e16};
      return limits[in.ConsumeIntegralInRange<std::size_t>(0, std::size(limits) - 1)];
    }
    case 3: return in.ConsumeFloatingPoint<double>();
    default: return std::bit_cast<double>(in.ConsumeIntegral<uint64_t>());
  }
}

void fail(std::string_view what) {
  std::fprintf(stderr, "\nPROPERTY FAILED: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

void check_error_number(const automation::Error& e, std::string_view where) {
  namespace n = automation::errnum;
  switch (e.number()) {
    case n::InvalidCall: case n::Overflow: case n::SubscriptOutOfRange: case n::TypeMismatch:
    case n::ObjectNotSet: case n::InvalidUseOfNull: case n::CannotCreateObject:
    case n::MemberNotSupported: case n::WrongArgumentCount: case n::KeyInUse:
    case n::NoCurrentRecord: case n::ItemNotFound: case n::RegExpSyntax: case n::DbStatement:
    case n::DbConstraint: case n::DbConnection:
    case 52: case 53: case 58: case 70: case 75:  // file name, not found, exists, denied, path
    case 3704:                                    // a closed connection used
    case 5941: case -2147417848:                  // the document engine's collection and closed document
      return;
    default:  // also 51 (an exception of another kind wrapped as an internal error) and 7
      fail(std::string(where) + ": error number " + std::to_string(e.number()) + " (" + u8(e.description()) + ")");
  }
}

std::string u8(std::u16string_view s) {
  std::string out;
  for (char c : text::to_utf8(s)) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) {
      out.push_back(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

}  // namespace brenmoor254::fuzz
