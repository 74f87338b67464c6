#pragma once
// The component's database on a server: creating it (brenmoor254 init-db CONNECTION-STRING) and
// copying a whole database between engines (brenmoor254 copy-db FROM TO).
#include <functional>
#include <string>
#include <string_view>

namespace brenmoor254::db::odbc {

// Whether a command-line database argument is a server connection string rather than an
// embedded database (a file path or "Driver=SQLite;Database=PATH").
bool is_server_connection_string(std::u16string_view argument);

// Creates every table and the fourteen procedures on an empty server database: schema/sqlserver
// on SQL Server (real procedures), schema/postgresql on PostgreSQL (the procedure catalogue
// filled from the one T-SQL source), in one transaction; with the sample data when asked (copied
// from a temporary embedded database that has it). Fails with -2147467259 when the server
// cannot be reached, -2147217900 when the database already has the component's tables.
void create_server_database(std::u16string_view connection_string, bool with_sample_data);

// Copies every table of one database (embedded file or server) into another that has the
// component's tables and no rows in them (the schema is created first on a server database that
// has none): keys and dates unchanged, one transaction per table, one progress line per table
// ("table: N rows"), the procedure catalogue replaced with the source's. Ends with a count check
// of every table; a difference fails with -2147217900.
void copy_database(std::u16string_view from, std::u16string_view to,
                   const std::function<void(const std::string& line)>& progress);

}  // namespace brenmoor254::db::odbc
