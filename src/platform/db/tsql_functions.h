#pragma once
// The T-SQL functions the engine knows, as one table: name, number and types of arguments, result
// type, and how each target writes the call. A form is a template: $1 ... $9 stand for the printed
// arguments, $* for all of them separated by commas, $part for a date part's name as a text
// literal. An empty form means the target has no way to write it (yet).
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/db/sql_types.h"

namespace brenmoor254::db {

enum class Target : uint8_t { Sqlite = 0, Postgres = 1 };
inline constexpr std::size_t kTargets = 2;

// What an argument is converted to before the call.
enum class ArgKind : uint8_t { Any, Text, Number, Integer, Datetime };

// How the result type follows from the arguments.
enum class ResultRule : uint8_t {
  Fixed,         // the table's type
  FirstArg,      // the first argument's type (ISNULL, ABS, MIN, MAX)
  TextOfFirst,   // a text as long as the first argument (UPPER, LTRIM, REPLACE ...)
  Common,        // the argument of highest precedence (COALESCE)
  SumOf,         // SUM: int stays int, decimal keeps its scale with precision 38
  AverageOf,     // AVG: int stays int, decimal gets at least 6 decimals
};

struct FunctionInfo {
  std::string_view name;  // lower case
  int8_t min_args = 0, max_args = 0;  // max -1: any number
  std::array<ArgKind, 4> args{};      // the kind of each argument; the last one repeats
  ResultRule result = ResultRule::Fixed;
  Type type;                          // Fixed
  bool aggregate = false;
  std::array<std::string_view, kTargets> forms{};
  ArgKind arg(std::size_t i) const { return args[i < args.size() ? i : args.size() - 1]; }
};

// The function of that lower-case name, or null when T-SQL has none the engine knows.
const FunctionInfo* find_function(std::string_view lower_name);

}  // namespace brenmoor254::db
