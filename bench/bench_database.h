#pragma once
// A fresh embedded database file for one bench program, removed (with its journal files) at the end.
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "platform/db/client.h"
#include "platform/text/text.h"

namespace brenmoor254::bench {

struct BenchDatabase {
  std::string path;
  std::u16string cs;  // its connection string
  BenchDatabase(const std::string& name, bool sample_data) {
    path = (std::filesystem::temp_directory_path() /
            ("brenmoor254-" + name + "-" + std::to_string(::getpid()) + ".db"))
               .string();
    db::create_database(path, sample_data, true);
    cs = u"Driver=SQLite;Database=" + text::from_utf8(path);
  }
  ~BenchDatabase() {
    db::release_thread_pool();
    std::error_code ec;
    for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(path + s, ec);
  }
  BenchDatabase(const BenchDatabase&) = delete;
  BenchDatabase& operator=(const BenchDatabase&) = delete;
};

}  // namespace brenmoor254::bench
