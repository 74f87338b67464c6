#pragma once
// ODBC-style connection strings: "key=value;" pairs, keys without regard to letter case, values
// optionally in braces ("{...}", "}}" standing for one "}") so they may hold ";" and "=".
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenmoor254::db {

class ConnectionString {
 public:
  static ConnectionString parse(std::u16string_view text);
  // The value of the key (the last one when repeated), or nothing.
  std::optional<std::u16string> get(std::u16string_view key) const;
  const std::vector<std::pair<std::u16string, std::u16string>>& pairs() const { return pairs_; }

 private:
  std::vector<std::pair<std::u16string, std::u16string>> pairs_;
};

}  // namespace brenmoor254::db
