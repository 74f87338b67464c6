#pragma once
// A small JSON reader and writer for page scripts. Strings are UTF-16 inside; "\uXXXX" escapes of
// lone surrogates are kept as they are, so every UTF-16 text travels both ways.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace brenmoor254::host {

struct JsonMember;

struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  bool integral = false;  // written without fraction or exponent
  std::u16string string;
  std::vector<Json> array;
  std::vector<JsonMember> object;  // in document order (a vector may hold an incomplete type)

  const Json* find(std::u16string_view key) const;
  bool is(Kind k) const { return kind == k; }
};

// One key and value of a JSON object. Declared after Json because a std::pair<..., Json> member
// would need Json complete where it is declared.
struct JsonMember {
  std::u16string key;
  Json value;
};

struct JsonError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Json parse_json(const std::string& utf8);
// Appends the JSON string literal of a UTF-16 text (lone surrogates as \uXXXX escapes).
void write_json_string(std::string& out, std::u16string_view s);

}  // namespace brenmoor254::host
