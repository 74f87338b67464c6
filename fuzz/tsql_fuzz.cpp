// The T-SQL engine's parser, type pass and SQLite printer on any text: a translation or a clear
// error, never a crash or a hang; and a translated statement never runs more than the statements
// written: each statement the printer writes is one SQLite statement (sqlite3_prepare consumes all
// of it). The batch then runs on a fresh copy of a sample database.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/db/client.h"
#include "platform/db/sqlite_functions.h"
#include "platform/db/sqlite_handle.h"

using namespace brenmoor254;

namespace {

struct Files {
  std::filesystem::path dir, sample, work;
  Files() {
    dir = std::filesystem::temp_directory_path() / ("brenmoor254-tsql-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    sample = dir / "sample.db";
    work = dir / "work.db";
    db::create_database(sample.string(), true, true);
    db::release_thread_pool();
  }
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Files& files() {
  static Files f;
  return f;
}

[[noreturn]] void defect(const char* what, const std::string& sql) {
  std::fprintf(stderr, "%s:\n%s\n", what, sql.c_str());
  std::abort();
}

// The printed text prepares as exactly one SQLite statement on a plain connection with the
// engine's functions.
void check_one_statement(sqlite3* raw, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(raw, sql.data(), static_cast<int>(sql.size()), &s, &tail);
  if (rc != SQLITE_OK) {
    const std::string msg = sqlite3_errmsg(raw);
    // the engine prepared it on its own connection; a plain one may lack a temporary table
    if (msg.find("syntax error") != std::string::npos || msg.find("unrecognized token") != std::string::npos)
      defect("the printer wrote text SQLite cannot read", sql + "\n" + msg);
    return;
  }
  sqlite3_finalize(s);
  if (!s) defect("the printer wrote no statement", sql);
  for (const char* p = tail; p < sql.data() + sql.size(); ++p)
    if (*p != ' ' && *p != '\n' && *p != '\r' && *p != '\t' && *p != ';') defect("the printer wrote more than one statement", sql);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Files& f = files();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::filesystem::copy_file(f.sample, f.work, std::filesystem::copy_options::overwrite_existing);
  auto opened = db::detail::SqliteHandle::open(f.work.string());
  if (!opened) defect("the sample database did not open", opened.error().message);
  std::unique_ptr<db::detail::SqliteHandle> h = std::move(opened).value();

  db::Result<std::vector<std::string>> translated = h->interpreter().translate(text);
  if (translated) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(f.work.string().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db::detail::FunctionError errors;
    db::detail::register_functions(raw, &errors);
    for (const std::string& sql : translated.value()) check_one_statement(raw, sql);
    sqlite3_close_v2(raw);
  } else if (translated.error().message.empty()) {
    defect("an error without a message", text);
  }

  std::optional<int64_t> last;
  db::Result<db::BatchResult> run = h->interpreter().execute(std::string_view(text), db::Identities{std::nullopt, &last});
  if (!run && run.error().message.empty()) defect("an error without a message", text);
  h->end_transactions();
  return 0;
}
