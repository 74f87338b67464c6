#pragma once
// A small JSON reader and writer for page scripts. Strings are UTF-16 inside; "\uXXXX" escapes of
// lone surrogates are kept as they are, so every UTF-16 text travels both ways.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace brenmoor254::host {

struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  bool integral = false;  // written without fraction or exponent
  std::u16string string;
  std::vector<Json> array;
  std::vector<std::pair<std::u16string, Json>> object;  // in document order

  const Json* find(std::u16string_view key) const;
  bool is(Kind k) const { return kind == k; }
};

struct JsonError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Json parse_json(const std::string& utf8);
// Appends the JSON string literal of a UTF-16 text (lone surrogates as \uXXXX escapes).
void write_json_string(std::string& out, std::u16string_view s);

}  // namespace brenmoor254::host
