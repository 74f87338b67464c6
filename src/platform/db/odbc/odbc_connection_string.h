#pragma once
// From the connection string a site configures to the one the ODBC driver manager gets.
//   - The OLE DB form of old configurations ("Provider=SQLOLEDB;Data Source=...;Initial
//     Catalog=...;User ID=...;Password=...", also the SQLNCLI and MSOLEDBSQL providers) becomes
//     "Driver=SQL Server;server=...;database=...;uid=...;pwd=...". Provider=MSDASQL drops the
//     provider and keeps the ODBC keywords. Any other provider fails with -2147467259.
//   - For SQL Server's drivers (FreeTDS), "server=host,port" becomes Server=host;Port=port, a
//     "tcp:" prefix is dropped, "(local)" and "." are localhost, and TDS_Version=7.4 is added
//     when none is given (FreeTDS reads no driver options from odbcinst.ini for a DSN-less string).
//   - "Connect Timeout" / "Connection Timeout" (seconds, default 15) are the login timeout and are
//     not passed on.
// Every other keyword and value goes to the driver unchanged.
#include <string>
#include <string_view>

namespace brenmoor254::db::odbc {

enum class DriverFamily { SqlServer, PostgreSQL, Other };

struct DriverTarget {
  std::u16string connection_string;  // for SQLDriverConnect
  std::u16string driver;             // the Driver keyword's value ("" for a DSN)
  std::u16string password;           // kept out of every message
  int login_timeout_seconds = 15;
  DriverFamily family = DriverFamily::Other;
};

inline constexpr int kDefaultLoginTimeoutSeconds = 15;

DriverTarget driver_target(std::u16string_view connection_string);

// True when the string is an OLE DB provider string (it has a Provider keyword).
bool is_provider_string(std::u16string_view connection_string);

}  // namespace brenmoor254::db::odbc
