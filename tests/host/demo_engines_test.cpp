// The demonstration's page script gives the same lines on the embedded file and on PostgreSQL:
// the same statements, the same sample data (init-db --sample), only the connection string differs.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "platform/text/text.h"
#include "support/fixtures.h"
#include "support/postgres_server.h"
#include "support/process.h"

namespace brenmoor254::testing {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string replaced(std::string s, const std::string& what, const std::string& with) {
  for (std::size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += with.size()) s.replace(at, what.size(), with);
  return s;
}

// Times and dates (today's, a document's) differ from run to run, and the connection strings from
// engine to engine: they are masked.
std::string masked(std::string line) {
  line = std::regex_replace(line, std::regex(R"("Driver=[^"]*")"), "<connection>");
  line = std::regex_replace(line, std::regex(R"(\d{4}-\d\d-\d\d[ T]\d\d:\d\d(:\d\d(\.\d+)?)?)"), "<time>");
  line = std::regex_replace(line, std::regex(R"(\d\d/\d\d/\d{4}( \d\d:\d\d:\d\d)?)"), "<time>");
  line = std::regex_replace(line, std::regex(R"(\{"type": "Date", "value": [^}]*\})"), "<time>");
  return line;
}

std::vector<std::string> lines_of(const std::string& output) {
  std::vector<std::string> out;
  std::istringstream in(output);
  for (std::string l; std::getline(in, l);) out.push_back(masked(l));
  return out;
}

// Runs the demonstration's script in its own folder against one database.
ProcessResult run_demo(const TempDir& dir, const std::string& connection_string) {
  std::string script = read_file(std::string(BRENMOOR254_SOURCE_DIR) + "/examples/demo.json");
  script = replaced(script, "Driver=SQLite;Database=site.db", connection_string);
  script = replaced(script, "../build/templates/", std::string(BRENMOOR254_BINARY_DIR) + "/templates/");
  const std::string path = dir.file("demo.json");
  std::ofstream(path) << script;
  return run_process({"/bin/sh", "-c",
                      "cd '" + dir.path().string() + "' && '" + std::string(BRENMOOR254_BINARY_DIR) +
                          "/brenmoor254' run demo.json"});
}

TEST(DemoOnBothEngines, ThePageScriptGivesTheSameLinesOnTheFileAndOnPostgreSQL) {
  TempDir file_dir, server_dir;
  const ProcessResult init = run_process({std::string(BRENMOOR254_BINARY_DIR) + "/brenmoor254", "init-db",
                                          file_dir.file("site.db"), "--sample"});
  ASSERT_EQ(init.status, 0) << init.output;
  PostgresDatabase server(true, true);  // made as init-db --sample makes it on a server
  const ProcessResult on_file = run_demo(file_dir, "Driver=SQLite;Database=site.db");
  const ProcessResult on_server = run_demo(server_dir, text::to_utf8(server.connection_string()));
  ASSERT_EQ(on_file.status, 0) << on_file.output;
  ASSERT_EQ(on_server.status, 0) << on_server.output;
  const auto a = lines_of(on_file.output), b = lines_of(on_server.output);
  ASSERT_GT(a.size(), 40u) << on_file.output;
  ASSERT_EQ(a.size(), b.size()) << on_server.output;
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "line " << i;
  // the document was written on both
  EXPECT_FALSE(read_file(file_dir.file("cpd-statement.docx")).empty());
  EXPECT_FALSE(read_file(server_dir.file("cpd-statement.docx")).empty());
}

}  // namespace
}  // namespace brenmoor254::testing
