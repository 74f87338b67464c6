#pragma once
// The component's configuration for one test: writes a configuration file into a temporary folder,
// points BRENMOOR254_CONFIG at it, and restores the variable afterwards.
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/fixtures.h"

namespace brenmoor254::testing {

class ConfigFile {
 public:
  // Content is the file's UTF-8 text; nothing writes no file (a missing configuration).
  ConfigFile(const TempDir& dir, std::optional<std::string> content) : path_(dir.file("brenmoor254.conf")) {
    if (const char* old = std::getenv("BRENMOOR254_CONFIG")) old_ = old;
    if (content) write(*content);
    setenv("BRENMOOR254_CONFIG", path_.c_str(), 1);
  }
  ~ConfigFile() {
    if (old_) setenv("BRENMOOR254_CONFIG", old_->c_str(), 1);
    else unsetenv("BRENMOOR254_CONFIG");
  }
  ConfigFile(const ConfigFile&) = delete;
  ConfigFile& operator=(const ConfigFile&) = delete;

  void write(const std::string& content) const {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << content;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::optional<std::string> old_;
};

}  // namespace brenmoor254::testing
