// Several processes of page threads post new addresses to one PostgreSQL database at the same
// time, each thread for a member of its own: every edit succeeds, no link key is handed out twice,
// and every location and link is there once (counted through libpq, past the component).
#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

#include "support/fixtures.h"
#include "support/postgres_server.h"
#include "support/process.h"

namespace brenmoor254::testing {
namespace {

constexpr int kProcesses = 4, kThreads = 4, kEdits = 250;

class PostgresConcurrent : public PostgresTest {};

TEST_F(PostgresConcurrent, SeveralProcessesOfFourThreadsEachPostNewAddresses) {
  const int members = kProcesses * kThreads;
  for (int m = 1; m <= members; ++m) {
    pq("INSERT INTO individual (individual_ref, surname) VALUES (" + std::to_string(m) + ", 'Concurrent')");
    pq("INSERT INTO member (individual_ref) VALUES (" + std::to_string(m) + ")");
  }
  const std::string cs = text::to_utf8(connection_string_);
  const std::string editor = std::string(BRENMOOR254_BINARY_DIR) + "/address_editor";
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int p = 0; p < kProcesses; ++p)
    children.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
        editor, cs, std::to_string(1 + p * kThreads), std::to_string(kThreads), std::to_string(kEdits)}));

  int failures = 0;
  std::string first_failure;  // the first lines of the failures
  std::vector<long> keys;
  std::map<int, int> links_of;  // member -> links it was given
  for (auto& child : children) {
    std::string line;
    while (child->read_line(line)) {
      std::istringstream in(line);
      std::string word;
      int member = 0;
      in >> word >> member;
      if (word == "link") {
        long key = 0;
        in >> key;
        keys.push_back(key);
        ++links_of[member];
      } else if (failures++ < 80) {
        first_failure += line + "\n";  // the first failures (or a sanitizer's report) in full
      }
    }
    EXPECT_EQ(child->wait(), 0);
  }
  EXPECT_EQ(failures, 0) << first_failure;
  ASSERT_EQ(keys.size(), static_cast<std::size_t>(members * kEdits));
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "a link key was handed out twice";
  for (int m = 1; m <= members; ++m) EXPECT_EQ(links_of[m], kEdits) << "member " << m;

  // what the server holds: every location once, linked once, one main location per member
  EXPECT_EQ(pq_scalar("SELECT count(*) FROM location"), std::to_string(members * kEdits));
  EXPECT_EQ(pq_scalar("SELECT count(*) FROM individual_loc"), std::to_string(members * kEdits));
  EXPECT_EQ(pq_scalar("SELECT count(DISTINCT location_ref) FROM individual_loc"), std::to_string(members * kEdits));
  EXPECT_EQ(pq_scalar("SELECT count(*) FROM (SELECT address1 FROM location GROUP BY address1 HAVING count(*) > 1) d"),
            "0");
  EXPECT_EQ(pq_scalar("SELECT count(*) FROM individual_loc WHERE main_location = 'Y'"), std::to_string(members));
  EXPECT_EQ(pq_scalar("SELECT min(n) || ' ' || max(n) FROM (SELECT count(*) AS n FROM individual_loc GROUP BY "
                      "individual_ref) c"),
            std::to_string(kEdits) + " " + std::to_string(kEdits));
}

}  // namespace
}  // namespace brenmoor254::testing
