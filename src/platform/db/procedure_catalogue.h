#pragma once
// Stored procedures of the embedded engine live in the table sys_procedures(name, parameters,
// body): the parameter list as declared ("@ReportRef int, @PageName varchar(255)") and the body,
// statements of the engine's T-SQL with @name parameters, DECLARE/SET of variables and RETURN
// expr. These helpers read the
// CREATE/ALTER/DROP PROCEDURE texts and the parameter lists.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/sql_types.h"

namespace brenmoor254::db {

struct ProcedureText {
  std::string name;
  std::string parameters;
  std::string body;
};

struct ProcedureParam {
  std::string name;       // lower case, without "@"
  std::string spelled;    // the name as declared, with "@"
  std::string declared;   // the whole declaration as written
  Type type;
  std::optional<std::string> default_value;  // SQL literal of "= value"
};

// "CREATE|ALTER PROC[EDURE] name [(]params[)] AS body"; the error text is set when malformed.
std::optional<ProcedureText> parse_procedure_definition(std::string_view source, std::string& error);
// The name of "DROP PROC[EDURE] name".
std::string parse_drop_procedure(std::string_view source);
std::optional<std::vector<ProcedureParam>> parse_parameters(std::string_view parameters, std::string& error);

inline constexpr std::string_view kCatalogueTable = "sys_procedures";

}  // namespace brenmoor254::db
