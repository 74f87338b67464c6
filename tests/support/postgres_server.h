#pragma once
// A real PostgreSQL server for the tests: initdb into a temporary folder, listening only on a Unix
// socket in that folder (no TCP), password logins (scram-sha-256) for an administrator and the
// component's login "web". When the tests run as root (as CI does), the server runs as the
// unprivileged user "postgres".
//
// One server serves a whole CTest run: the fixture program (tests/fixtures/postgres_fixture.cpp)
// starts it before the tests that need it and stops it after them, also when they fail, and
// leaves its description in BINARY_DIR/postgres-fixture/server.ini. A test program run by hand
// without that file starts a server of its own and stops it when it exits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace brenmoor254::testing {

struct PostgresServer {
  std::string folder;        // the temporary folder (data, socket, log)
  std::string socket_dir;    // the Unix socket's folder
  int port = 5432;           // names the socket file (.s.PGSQL.5432)
  std::string admin_user;
  std::string admin_password;
  std::string web_password;  // of the login "web"

  // Starts a new server (stopping one left behind in `state_file`'s description first) and
  // writes its description there. Throws std::runtime_error with the server's log on failure.
  static PostgresServer start(const std::string& state_file);
  // Stops the server described in the file and removes its folder; true when one was running.
  static bool stop(const std::string& state_file);
  static std::unique_ptr<PostgresServer> read(const std::string& state_file);

  // libpq and ODBC connection strings.
  std::string libpq(const std::string& database, bool as_admin) const;
  std::u16string odbc(const std::string& database) const;  // as "web", through Driver=PostgreSQL
  // Runs SQL as the administrator on a database ("postgres" for CREATE DATABASE); throws with
  // the server's message.
  void admin_exec(const std::string& database, const std::string& sql) const;
};

// Makes the template databases (owned by "web"): the component's schema made with the library's
// init-db for servers, and a second one with the sample data too (init-db --sample).
void prepare_template(const PostgresServer& server);

// The run's server: the fixture's when it is running, otherwise one started for this process.
const PostgresServer& postgres();

// A fresh database for one test, owned by "web", dropped at the end. With the schema it is a copy
// of the template database the fixture made with `brenmoor254 init-db` (every table and the
// procedure catalogue, no rows).
class PostgresDatabase {
 public:
  explicit PostgresDatabase(bool with_schema = true, bool with_sample_data = false);
  ~PostgresDatabase();
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;

  const std::string& name() const { return name_; }
  // Drops the database and makes it again as it was made (no connection may be open on it).
  void recreate();
  std::u16string connection_string() const { return postgres().odbc(name_); }
  std::string libpq() const { return postgres().libpq(name_, false); }

 private:
  std::string name_;
  std::string template_;
};

// Rows of a query through libpq (an independent client), every value as text ("NULL" for null);
// throws with the server's message.
std::vector<std::vector<std::string>> pq_query(const std::string& conninfo, const std::string& sql);

// A test that works on a fresh PostgreSQL database with the component's schema.
class PostgresTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // through libpq, as "web"
  std::vector<std::vector<std::string>> pq(const std::string& sql) { return pq_query(db_->libpq(), sql); }
  std::string pq_scalar(const std::string& sql);

  std::unique_ptr<PostgresDatabase> db_;
  std::u16string connection_string_;
};

inline constexpr const char* kTemplateDatabase = "brenmoor254_template";
inline constexpr const char* kSampleTemplateDatabase = "brenmoor254_sample_template";

}  // namespace brenmoor254::testing
