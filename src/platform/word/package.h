#pragma once
// An Office Open XML package (a zip file of named parts), read whole into memory and written back
// whole. Reading refuses what is not a zip file; writing goes to a temporary file beside the target
// that is renamed into place, so a failed write never leaves a partial file.
#include <map>
#include <string>
#include <vector>

namespace brenmoor254::word {

class Package {
 public:
  // Reads every part. Fails with 53 when the file does not exist, 75 when it cannot be read, and
  // 5 when it is no zip file or a part cannot be read.
  static Package read(const std::string& path);

  bool has(const std::string& name) const { return parts_.count(name) != 0; }
  const std::string& part(const std::string& name) const;  // 5 when absent
  void set(const std::string& name, std::string data);
  const std::vector<std::string>& names() const { return order_; }

  // Writes the package to path. A file there is replaced only when it may be written (75 when it
  // is read-only) and keeps its mode and owner (70 when the owner cannot be kept). Fails with 76
  // (folder missing), 70 (permission) or 75 (other, a full disk among them).
  void write(const std::string& path) const;

 private:
  std::map<std::string, std::string> parts_;
  std::vector<std::string> order_;  // the parts in their original order, new ones at the end
};

}  // namespace brenmoor254::word
