#pragma once
// Turns a T-SQL batch of the subset the component speaks into SQLite statements: splits the batch
// (statement keywords, ";"), maps functions (getdate, isNull, convert, SCOPE_IDENTITY ...), decides
// from the operands' types whether "+" concatenates, converts date literals written into datetime
// columns, and rejects what SQL Server would reject (True/False used as values).
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brenmoor254::db::detail {

enum class SqlType { Unknown, Null, Text, Number, Datetime, Bit };

// The SQL Server type a declared column type names ("varchar(50)" -> Text, "datetime" -> Datetime).
SqlType type_of_declaration(std::string_view declared);

struct ColumnInfo {
  std::string name;
  std::string declared;  // declared type as written in the schema
  SqlType type = SqlType::Unknown;
};

struct TableInfo {
  std::string name;
  std::vector<ColumnInfo> columns;
  std::unordered_map<std::string, std::size_t> by_lower_name;
  bool has_identity = false;  // an INTEGER PRIMARY KEY the engine assigns
  const ColumnInfo* column(const std::string& lower_name) const {
    auto it = by_lower_name.find(lower_name);
    return it == by_lower_name.end() ? nullptr : &columns[it->second];
  }
};

// Column types of the database the statements will run on.
class SchemaInfo {
 public:
  virtual ~SchemaInfo() = default;
  // The table or view of that lower-case name, null when there is none.
  virtual const TableInfo* table(const std::string& lower_name) = 0;
};

enum class StatementKind {
  Select, Insert, Update, Delete, NoOp, Return, Declare, SetVariable, CreateProcedure, AlterProcedure, DropProcedure,
  Ddl, Other
};

struct TranslatedStatement {
  StatementKind kind = StatementKind::Other;
  std::string sql;            // the SQLite text
  std::string compile_error;  // rejects the whole batch before anything runs
  std::string runtime_error;  // rejects the statement when it is reached
  bool insert_identity = false;  // an insert into a table with an identity key
  std::vector<SqlType> result_types;  // types of the select list, where known
  std::string source;         // the statement's own T-SQL text
  std::string variable;       // DECLARE @x / SET @x: the variable (lower case, without "@")
  SqlType variable_type = SqlType::Unknown;
};

struct TranslatedBatch {
  std::string error;  // the batch could not be tokenized
  std::vector<TranslatedStatement> statements;
  bool has_ddl = false;
  bool has_variables = false;
};

// Parameter name (lower case, without "@") -> declared type, for procedure bodies.
using ParamTypes = std::unordered_map<std::string, SqlType>;

TranslatedBatch translate_batch(std::string_view tsql, SchemaInfo& schema, const ParamTypes* params = nullptr);

// The names the translator uses for SCOPE_IDENTITY() and @@IDENTITY, bound by the executor.
inline constexpr std::string_view kScopeIdentityParam = "@__scope_identity";
inline constexpr std::string_view kIdentityParam = "@__identity";

inline constexpr std::string_view kDateConversionError =
    "Conversion failed when converting date and/or time from character string.";

}  // namespace brenmoor254::db::detail
