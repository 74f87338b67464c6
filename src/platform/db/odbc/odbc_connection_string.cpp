#include "platform/db/odbc/odbc_connection_string.h"

#include <utility>
#include <vector>

#include "platform/automation/error.h"
#include "platform/automation/variant.h"
#include "platform/db/connection_string.h"
#include "platform/text/text.h"

namespace brenmoor254::db::odbc {

using automation::Error;
namespace errnum = automation::errnum;

namespace {

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

bool is_one_of(std::u16string_view key, std::initializer_list<std::u16string_view> names) {
  for (auto n : names)
    if (text::iequals(key, n)) return true;
  return false;
}

bool is_sql_server_provider(std::u16string_view provider) {
  const std::u16string p = text::lcase(text::trim(provider));
  return p.starts_with(u"sqloledb") || p.starts_with(u"sqlncli") || p.starts_with(u"msoledbsql");
}

// The OLE DB keywords of SQL Server's providers and their ODBC names.
Pairs from_provider_keywords(const Pairs& in) {
  Pairs out{{u"Driver", u"SQL Server"}};
  for (const auto& [k, v] : in) {
    if (is_one_of(k, {u"Provider", u"Persist Security Info", u"Auto Translate", u"Packet Size",
                      u"Use Procedure for Prepare", u"OLE DB Services", u"Use Encryption for Data"}))
      continue;
    if (is_one_of(k, {u"Data Source", u"Server", u"Address", u"Addr", u"Network Address"})) out.emplace_back(u"server", v);
    else if (is_one_of(k, {u"Initial Catalog", u"Database"})) out.emplace_back(u"database", v);
    else if (is_one_of(k, {u"User ID", u"UID", u"User"})) out.emplace_back(u"uid", v);
    else if (is_one_of(k, {u"Password", u"PWD"})) out.emplace_back(u"pwd", v);
    else if (is_one_of(k, {u"Integrated Security"}))
      out.emplace_back(u"Trusted_Connection",
                       text::iequals(v, u"SSPI") || text::iequals(v, u"true") || text::iequals(v, u"yes") ? u"Yes" : u"No");
    else if (is_one_of(k, {u"Application Name"})) out.emplace_back(u"APP", v);
    else if (is_one_of(k, {u"Workstation ID"})) out.emplace_back(u"WSID", v);
    else out.emplace_back(k, v);
  }
  return out;
}

DriverFamily family_of(std::u16string_view driver) {
  const std::u16string d = text::lcase(driver);
  if (text::contains(d, u"sql server") || text::contains(d, u"freetds") || text::contains(d, u"native client"))
    return DriverFamily::SqlServer;
  if (text::contains(d, u"postgres") || text::contains(d, u"psql")) return DriverFamily::PostgreSQL;
  return DriverFamily::Other;
}

// FreeTDS wants the host and the port apart, and knows neither "tcp:" nor "(local)".
void adapt_for_freetds(Pairs& pairs) {
  bool has_version = false, has_port = false;
  for (const auto& [k, v] : pairs) {
    if (text::iequals(k, u"TDS_Version")) has_version = true;
    if (text::iequals(k, u"Port")) has_port = true;
  }
  Pairs extra;
  for (auto& [k, v] : pairs) {
    if (!text::iequals(k, u"Server")) continue;
    std::u16string host = text::trim(v);
    if (text::istarts_with(host, u"tcp:")) host.erase(0, 4);
    if (const std::size_t comma = host.find(u','); comma != std::u16string::npos) {
      std::u16string port = text::trim(std::u16string_view(host).substr(comma + 1));
      host = text::trim(std::u16string_view(host).substr(0, comma));
      if (!has_port && !port.empty()) extra.emplace_back(u"Port", port), has_port = true;
    }
    if (host == u"(local)" || host == u".") host = u"localhost";
    v = host;
  }
  pairs.insert(pairs.end(), extra.begin(), extra.end());
  if (!has_version) pairs.emplace_back(u"TDS_Version", u"7.4");
}

std::u16string quoted(std::u16string_view value) {
  const bool plain = value.find_first_of(u";{}") == std::u16string_view::npos &&
                     (value.empty() || (value.front() != u' ' && value.back() != u' '));
  if (plain) return std::u16string(value);
  return u"{" + text::replace_all(value, u"}", u"}}") + u"}";
}

}  // namespace

bool is_provider_string(std::u16string_view connection_string) {
  return ConnectionString::parse(connection_string).get(u"Provider").has_value();
}

DriverTarget driver_target(std::u16string_view connection_string) {
  Pairs pairs = ConnectionString::parse(connection_string).pairs();
  DriverTarget t;

  for (const auto& [k, v] : pairs)
    if (text::iequals(k, u"Provider")) {
      if (is_sql_server_provider(v)) {
        pairs = from_provider_keywords(pairs);
      } else if (text::istarts_with(text::trim(v), u"msdasql")) {
        std::erase_if(pairs, [](const auto& p) { return text::iequals(p.first, u"Provider"); });
      } else {
        throw Error(errnum::DbConnection, u"Provider cannot be found. It may not be properly installed.");
      }
      break;
    }

  Pairs kept;
  for (auto& [k, v] : pairs) {
    if (is_one_of(k, {u"Connect Timeout", u"Connection Timeout"})) {
      double seconds = 0;
      if (automation::parse_number(v, seconds) && seconds >= 1 && seconds <= 3600)
        t.login_timeout_seconds = static_cast<int>(seconds);
      continue;
    }
    if (text::iequals(k, u"Driver")) t.driver = v;
    if (is_one_of(k, {u"PWD", u"Password"})) t.password = v;
    kept.emplace_back(std::move(k), std::move(v));
  }
  t.family = family_of(t.driver);
  if (t.family == DriverFamily::SqlServer) adapt_for_freetds(kept);

  for (const auto& [k, v] : kept) t.connection_string += k + u"=" + quoted(v) + u";";
  return t;
}

}  // namespace brenmoor254::db::odbc
