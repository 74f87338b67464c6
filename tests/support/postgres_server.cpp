#include "support/postgres_server.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "frame/thread_context.h"
#include "platform/db/client.h"
#include "support/fixtures.h"
#include "platform/db/odbc/server_schema.h"
#include "platform/text/text.h"

namespace brenmoor254::testing {

namespace fs = std::filesystem;

namespace {

std::string random_hex(std::size_t bytes) {
  std::random_device rd;
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) {
    const unsigned v = rd() & 0xffu;
    out += digits[v >> 4];
    out += digits[v & 15u];
  }
  return out;
}

// The newest installed server's programs (Debian keeps them per major version).
fs::path server_bin() {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& d : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(d.path() / "bin" / "initdb")) found.push_back(d.path() / "bin");
  if (found.empty()) throw std::runtime_error("no PostgreSQL server is installed (/usr/lib/postgresql/*/bin/initdb)");
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return std::stoi(a.parent_path().filename().string()) < std::stoi(b.parent_path().filename().string());
  });
  return found.back();
}

// The account the server runs under: ourselves, or "postgres" when we are root (the server
// refuses to run as root).
struct Account {
  bool switch_user = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

Account server_account() {
  Account a;
  if (geteuid() != 0) return a;
  const passwd* pw = getpwnam("postgres");
  if (!pw) throw std::runtime_error("running as root, but there is no unprivileged user \"postgres\" to run the server");
  a.switch_user = true;
  a.uid = pw->pw_uid;
  a.gid = pw->pw_gid;
  return a;
}

// Runs a program (as the server's account) and waits; its output goes to `log`.
int run_program(const Account& account, const std::vector<std::string>& argv, const std::string& log) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (account.switch_user && (setgid(account.gid) != 0 || setuid(account.uid) != 0)) _exit(126);
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& content, const Account& account) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  chmod(path.c_str(), 0600);
  if (account.switch_user && chown(path.c_str(), account.uid, account.gid) != 0)
    throw std::runtime_error("cannot hand " + path + " to the server's account");
}

std::string quote_literal(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace

PostgresServer PostgresServer::start(const std::string& state_file) {
  stop(state_file);
  const Account account = server_account();
  const fs::path bin = server_bin();

  PostgresServer s;
  std::string pattern = (fs::temp_directory_path() / "brenmoor254-pg-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder for the server");
  s.folder = pattern;
  s.socket_dir = s.folder;
  if (account.switch_user && chown(s.folder.c_str(), account.uid, account.gid) != 0)
    throw std::runtime_error("cannot hand " + s.folder + " to the server's account");
  s.admin_user = "brenmoor254_admin";
  s.admin_password = random_hex(16);
  s.web_password = random_hex(16);

  const std::string data = s.folder + "/data", log = s.folder + "/server.log", pwfile = s.folder + "/pw";
  write_file(pwfile, s.admin_password + "\n", account);
  write_file(log, "", account);
  const int init = run_program(account,
                               {(bin / "initdb").string(), "-D", data, "-U", s.admin_user, "--pwfile=" + pwfile,
                                "--auth=scram-sha-256", "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"},
                               log);
  fs::remove(pwfile);
  if (init != 0) throw std::runtime_error("initdb failed:\n" + read_text(log));

  // only the socket in our folder; durability is not needed for a test run
  std::ofstream(data + "/postgresql.conf", std::ios::app)
      << "\nlisten_addresses = ''\nunix_socket_directories = '" << s.socket_dir << "'\nport = " << s.port
      << "\nfsync = off\nsynchronous_commit = off\nfull_page_writes = off\nmax_connections = 300\n";
  const int started = run_program(
      account, {(bin / "pg_ctl").string(), "-D", data, "-l", log, "-w", "-t", "120", "-s", "start"}, log);
  if (started != 0) throw std::runtime_error("the server did not start:\n" + read_text(log));

  std::ofstream(state_file, std::ios::trunc) << "folder=" << s.folder << "\nsocket_dir=" << s.socket_dir
                                             << "\nport=" << s.port << "\nadmin_user=" << s.admin_user
                                             << "\nadmin_password=" << s.admin_password
                                             << "\nweb_password=" << s.web_password << "\n";
  chmod(state_file.c_str(), 0600);
  s.admin_exec("postgres", "CREATE ROLE web LOGIN PASSWORD " + quote_literal(s.web_password));
  return s;
}

std::unique_ptr<PostgresServer> PostgresServer::read(const std::string& state_file) {
  std::ifstream in(state_file);
  if (!in) return nullptr;
  std::map<std::string, std::string> kv;
  for (std::string line; std::getline(in, line);)
    if (auto eq = line.find('='); eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
  if (kv["folder"].empty()) return nullptr;
  auto s = std::make_unique<PostgresServer>();
  s->folder = kv["folder"];
  s->socket_dir = kv["socket_dir"];
  s->port = std::atoi(kv["port"].c_str());
  s->admin_user = kv["admin_user"];
  s->admin_password = kv["admin_password"];
  s->web_password = kv["web_password"];
  return s;
}

bool PostgresServer::stop(const std::string& state_file) {
  std::unique_ptr<PostgresServer> s = read(state_file);
  std::error_code ec;
  fs::remove(state_file, ec);
  if (!s) return false;
  bool was_running = false;
  if (fs::exists(s->folder + "/data/postmaster.pid")) {
    const Account account = server_account();
    was_running = run_program(account,
                              {(server_bin() / "pg_ctl").string(), "-D", s->folder + "/data", "-m", "fast", "-w",
                               "-t", "120", "-s", "stop"},
                              s->folder + "/server.log") == 0;
  }
  fs::remove_all(s->folder, ec);
  return was_running;
}

std::string PostgresServer::libpq(const std::string& database, bool as_admin) const {
  return "host=" + socket_dir + " port=" + std::to_string(port) + " dbname=" + database +
         " user=" + (as_admin ? admin_user : std::string("web")) +
         " password=" + (as_admin ? admin_password : web_password) + " connect_timeout=30";
}

std::u16string PostgresServer::odbc(const std::string& database) const {
  return text::from_utf8("Driver=PostgreSQL;Servername=" + socket_dir + ";Port=" + std::to_string(port) +
                         ";Database=" + database + ";Uid=web;Pwd=" + web_password + ";");
}

void PostgresServer::admin_exec(const std::string& database, const std::string& sql) const {
  PGconn* c = PQconnectdb(libpq(database, true).c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    std::string m = PQerrorMessage(c);
    PQfinish(c);
    throw std::runtime_error("cannot connect to the test server: " + m);
  }
  PGresult* r = PQexec(c, sql.c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
  std::string m = ok ? "" : PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  if (!ok) throw std::runtime_error(sql + ": " + m);
}

void prepare_template(const PostgresServer& server) {
  server.admin_exec("postgres", std::string("CREATE DATABASE ") + kTemplateDatabase + " OWNER web TEMPLATE template0");
  db::odbc::create_server_database(server.odbc(kTemplateDatabase), false);
  server.admin_exec("postgres", std::string("CREATE DATABASE ") + kSampleTemplateDatabase + " OWNER web TEMPLATE template0");
  db::odbc::create_server_database(server.odbc(kSampleTemplateDatabase), true);
  db::release_thread_pool();  // a template must have no connections when it is copied
}

const PostgresServer& postgres() {
  static std::once_flag once;
  static std::unique_ptr<PostgresServer> server;
  static std::string own_state;
  std::call_once(once, [] {
    const std::string fixture = std::string(BRENMOOR254_BINARY_DIR) + "/postgres-fixture/server.ini";
    server = PostgresServer::read(fixture);
    if (server && fs::exists(server->socket_dir + "/.s.PGSQL." + std::to_string(server->port))) return;
    // no fixture running: a server of this process's own, with its template database
    own_state = (fs::temp_directory_path() / ("brenmoor254-pg-" + random_hex(6) + ".ini")).string();
    server = std::make_unique<PostgresServer>(PostgresServer::start(own_state));
    prepare_template(*server);
    std::atexit([] { PostgresServer::stop(own_state); });
  });
  return *server;
}

std::vector<std::vector<std::string>> pq_query(const std::string& conninfo, const std::string& sql) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  std::unique_ptr<PGconn, void (*)(PGconn*)> conn(c, PQfinish);
  if (PQstatus(c) != CONNECTION_OK) throw std::runtime_error(std::string("libpq: ") + PQerrorMessage(c));
  std::unique_ptr<PGresult, void (*)(PGresult*)> r(PQexec(c, sql.c_str()), PQclear);
  const auto status = PQresultStatus(r.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
    throw std::runtime_error(sql + ": " + PQresultErrorMessage(r.get()));
  std::vector<std::vector<std::string>> out;
  for (int i = 0; i < PQntuples(r.get()); ++i) {
    std::vector<std::string> row;
    for (int j = 0; j < PQnfields(r.get()); ++j)
      row.push_back(PQgetisnull(r.get(), i, j) ? "NULL" : PQgetvalue(r.get(), i, j));
    out.push_back(std::move(row));
  }
  return out;
}

void PostgresTest::SetUp() {
  reset_thread_context();
  db_ = std::make_unique<PostgresDatabase>();
  connection_string_ = db_->connection_string();
  frame::context().connection_string = connection_string_;
}

void PostgresTest::TearDown() {
  reset_thread_context();
  db::release_thread_pool();
  db_.reset();
}

std::string PostgresTest::pq_scalar(const std::string& sql) {
  auto rows = pq(sql);
  return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

PostgresDatabase::PostgresDatabase(bool with_schema, bool with_sample_data) : name_("t_" + random_hex(8)) {
  template_ = !with_schema ? "template0" : with_sample_data ? kSampleTemplateDatabase : kTemplateDatabase;
  postgres().admin_exec("postgres", "CREATE DATABASE " + name_ + " OWNER web TEMPLATE " + template_);
}

void PostgresDatabase::recreate() {
  postgres().admin_exec("postgres", "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  postgres().admin_exec("postgres", "CREATE DATABASE " + name_ + " OWNER web TEMPLATE " + template_);
}

PostgresDatabase::~PostgresDatabase() {
  try {
    postgres().admin_exec("postgres", "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const std::exception&) {
    // the server is gone already: its folder goes with it
  }
}

}  // namespace brenmoor254::testing
