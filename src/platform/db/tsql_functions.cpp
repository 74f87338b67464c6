#include "platform/db/tsql_functions.h"

#include <algorithm>
#include <vector>

namespace brenmoor254::db {

namespace {

using A = ArgKind;
using R = ResultRule;

constexpr std::string_view kSqliteNow = "bm_ticks(strftime('%Y-%m-%d %H:%M:%f','now','localtime'))";
constexpr std::string_view kSqliteUtcNow = "bm_ticks(strftime('%Y-%m-%d %H:%M:%f','now'))";

FunctionInfo fn(std::string_view name, int min, int max, std::array<ArgKind, 4> args, ResultRule result, Type type,
                std::string_view sqlite, std::string_view postgres, bool aggregate = false) {
  FunctionInfo f;
  f.name = name;
  f.min_args = static_cast<int8_t>(min);
  f.max_args = static_cast<int8_t>(max);
  f.args = args;
  f.result = result;
  f.type = type;
  f.aggregate = aggregate;
  f.forms[static_cast<std::size_t>(Target::Sqlite)] = sqlite;
  f.forms[static_cast<std::size_t>(Target::Postgres)] = postgres;
  return f;
}

// Sorted by name. CAST and CONVERT, ISNULL's conversions, NULLIF, IIF, CONCAT, COUNT(*), MIN and
// MAX of texts, AVG of integers and SCOPE_IDENTITY are written by the printers themselves.
const std::vector<FunctionInfo>& table() {
  static const std::vector<FunctionInfo> t = [] {
    const Type text = Type::text(-1), integer = Type::integer(), datetime = Type::datetime();
    std::vector<FunctionInfo> v = {
        fn("abs", 1, 1, {A::Number}, R::FirstArg, {}, "abs($1)", "abs($1)"),
        fn("ascii", 1, 1, {A::Text}, R::Fixed, integer, "bm_ascii($1)", "ascii($1)"),
        fn("avg", 1, 1, {A::Number}, R::AverageOf, {}, "avg($1)", "avg($1)", true),
        fn("ceiling", 1, 1, {A::Number}, R::FirstArg, {}, "ceil($1)", "ceil($1)"),
        fn("char", 1, 1, {A::Integer}, R::Fixed, Type::text(1), "bm_char($1)", "chr($1)"),
        fn("charindex", 2, 3, {A::Text, A::Text, A::Integer}, R::Fixed, integer, "bm_charindex($*)", ""),
        fn("coalesce", 2, -1, {A::Any}, R::Common, {}, "coalesce($*)", "coalesce($*)"),
        fn("concat", 2, -1, {A::Text}, R::Fixed, text, "", ""),
        fn("count", 1, 1, {A::Any}, R::Fixed, integer, "count($1)", "count($1)", true),
        fn("count_big", 1, 1, {A::Any}, R::Fixed, Type::integer(8), "count($1)", "count($1)", true),
        fn("datalength", 1, 1, {A::Any}, R::Fixed, integer, "", ""),
        fn("dateadd", 2, 2, {A::Integer, A::Datetime}, R::Fixed, datetime, "bm_dateadd($part, $1, $2)", ""),
        fn("datediff", 2, 2, {A::Datetime, A::Datetime}, R::Fixed, integer, "bm_datediff($part, $1, $2)", ""),
        fn("datename", 1, 1, {A::Datetime}, R::Fixed, Type::text(30), "bm_datename($part, $1)", ""),
        fn("datepart", 1, 1, {A::Datetime}, R::Fixed, integer, "bm_datepart($part, $1)", ""),
        fn("day", 1, 1, {A::Datetime}, R::Fixed, integer, "bm_datepart('day', $1)", ""),
        fn("exp", 1, 1, {A::Number}, R::Fixed, Type::floating(), "exp($1)", "exp($1)"),
        fn("floor", 1, 1, {A::Number}, R::FirstArg, {}, "floor($1)", "floor($1)"),
        fn("getdate", 0, 0, {A::Any}, R::Fixed, datetime, kSqliteNow, "LOCALTIMESTAMP(3)"),
        fn("getutcdate", 0, 0, {A::Any}, R::Fixed, datetime, kSqliteUtcNow, "CAST(now() AT TIME ZONE 'UTC' AS timestamp(3))"),
        fn("iif", 3, 3, {A::Any}, R::Fixed, {}, "", ""),
        fn("isdate", 1, 1, {A::Any}, R::Fixed, integer, "bm_isdate($1)", ""),
        fn("isnull", 2, 2, {A::Any}, R::FirstArg, {}, "ifnull($1, $2)", "coalesce($1, $2)"),
        fn("isnumeric", 1, 1, {A::Any}, R::Fixed, integer, "bm_isnumeric($1)", "(CASE WHEN CAST($1 AS varchar) ~ '^\\s*[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?\\s*$' THEN 1 ELSE 0 END)"),
        fn("left", 2, 2, {A::Text, A::Integer}, R::TextOfFirst, {}, "bm_left($1, $2)", "left($1, $2)"),
        fn("len", 1, 1, {A::Text}, R::Fixed, integer, "length(rtrim($1, ' '))", "length(rtrim($1, ' '))"),
        fn("log", 1, 1, {A::Number}, R::Fixed, Type::floating(), "ln($1)", "ln($1)"),
        fn("log10", 1, 1, {A::Number}, R::Fixed, Type::floating(), "log10($1)", "log($1)"),
        fn("lower", 1, 1, {A::Text}, R::TextOfFirst, {}, "bm_lower($1)", "lower($1)"),
        fn("ltrim", 1, 1, {A::Text}, R::TextOfFirst, {}, "ltrim($1, ' ')", "ltrim($1, ' ')"),
        fn("max", 1, 1, {A::Any}, R::FirstArg, {}, "max($1)", "max($1)", true),
        fn("min", 1, 1, {A::Any}, R::FirstArg, {}, "min($1)", "min($1)", true),
        fn("month", 1, 1, {A::Datetime}, R::Fixed, integer, "bm_datepart('month', $1)", ""),
        fn("nchar", 1, 1, {A::Integer}, R::Fixed, Type::text(1), "char($1)", "chr($1)"),
        fn("newid", 0, 0, {A::Any}, R::Fixed, Type::text(36), "bm_newid()", "CAST(gen_random_uuid() AS varchar)"),
        fn("nullif", 2, 2, {A::Any}, R::FirstArg, {}, "", ""),
        fn("patindex", 2, 2, {A::Text, A::Text}, R::Fixed, integer, "bm_patindex($1, $2)", ""),
        fn("pi", 0, 0, {A::Any}, R::Fixed, Type::floating(), "pi()", "pi()"),
        fn("power", 2, 2, {A::Number, A::Number}, R::FirstArg, {}, "power($1, $2)", "power($1, $2)"),
        fn("replace", 3, 3, {A::Text, A::Text, A::Text}, R::Fixed, text, "bm_replace($1, $2, $3)", ""),
        fn("replicate", 2, 2, {A::Text, A::Integer}, R::Fixed, text, "bm_replicate($1, $2)", "CASE WHEN $2 < 0 THEN NULL ELSE repeat($1, $2) END"),
        fn("reverse", 1, 1, {A::Text}, R::TextOfFirst, {}, "bm_reverse($1)", "reverse($1)"),
        fn("right", 2, 2, {A::Text, A::Integer}, R::TextOfFirst, {}, "bm_right($1, $2)", "right($1, $2)"),
        fn("round", 2, 3, {A::Number, A::Integer, A::Integer}, R::FirstArg, {}, "bm_round($*)", "round(CAST($1 AS numeric), $2)"),
        fn("rtrim", 1, 1, {A::Text}, R::TextOfFirst, {}, "rtrim($1, ' ')", "rtrim($1, ' ')"),
        fn("scope_identity", 0, 0, {A::Any}, R::Fixed, Type::decimal(38, 0), "", ""),
        fn("sign", 1, 1, {A::Number}, R::FirstArg, {}, "sign($1)", "sign($1)"),
        fn("space", 1, 1, {A::Integer}, R::Fixed, text, "bm_replicate(' ', $1)", "CASE WHEN $1 < 0 THEN NULL ELSE repeat(' ', $1) END"),
        fn("sqrt", 1, 1, {A::Number}, R::Fixed, Type::floating(), "sqrt($1)", "sqrt($1)"),
        fn("square", 1, 1, {A::Number}, R::Fixed, Type::floating(), "power($1, 2)", "power($1, 2)"),
        fn("stuff", 4, 4, {A::Text, A::Integer, A::Integer, A::Text}, R::Fixed, text, "bm_stuff($1, $2, $3, $4)", "overlay($1 placing $4 from $2 for $3)"),
        fn("substring", 3, 3, {A::Text, A::Integer, A::Integer}, R::TextOfFirst, {}, "substr($1, $2, $3)", "substr($1, $2, $3)"),
        fn("sum", 1, 1, {A::Number}, R::SumOf, {}, "sum($1)", "sum($1)", true),
        fn("sysdatetime", 0, 0, {A::Any}, R::Fixed, datetime, kSqliteNow, "LOCALTIMESTAMP(3)"),
        fn("trim", 1, 1, {A::Text}, R::TextOfFirst, {}, "trim($1, ' ')", "btrim($1, ' ')"),
        fn("unicode", 1, 1, {A::Text}, R::Fixed, integer, "unicode($1)", "ascii($1)"),
        fn("upper", 1, 1, {A::Text}, R::TextOfFirst, {}, "bm_upper($1)", "upper($1)"),
        fn("year", 1, 1, {A::Datetime}, R::Fixed, integer, "bm_datepart('year', $1)", ""),
    };
    std::sort(v.begin(), v.end(), [](const FunctionInfo& a, const FunctionInfo& b) { return a.name < b.name; });
    return v;
  }();
  return t;
}

}  // namespace

const FunctionInfo* find_function(std::string_view lower_name) {
  const auto& t = table();
  auto it = std::lower_bound(t.begin(), t.end(), lower_name,
                             [](const FunctionInfo& f, std::string_view n) { return f.name < n; });
  return it != t.end() && it->name == lower_name ? &*it : nullptr;
}

}  // namespace brenmoor254::db
