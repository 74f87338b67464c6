// Soak: threads of this process and other processes (the brenmoor254 command running page scripts)
// post address forms at the same time to one database file, each for a member of its own. Every
// edit succeeds, every location a member was given is there once with its last address, each
// member keeps one main location, and the file passes SQLite's integrity check.
// The size comes from BRENMOOR254_SOAK_THREADS, _EDITS and _PROCESSES (4, 200 and 2 here;
// `make soak` runs 16 threads x 1,000 edits and 4 processes).
#include <algorithm>
#include <memory>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/json.h"
#include "platform/db/client.h"
#include "support/fixtures.h"
#include "support/process.h"

namespace brenmoor254::testing {
namespace {

int size_from(const char* variable, int fallback) {
  const char* v = std::getenv(variable);
  return v && *v ? std::max(1, std::atoi(v)) : fallback;
}

struct Edit {
  int32_t link = 0;     // 0: a new address; else the link whose location is rewritten in place
  std::u16string add1;  // the first address line posted
  bool main = false;    // the owner's main location (the first address a member gets)
};

// AmmendLocation's arguments for one posted form of an individual.
std::vector<Variant> form(int32_t member, const Edit& e) {
  return {Variant(u"INDIVIDUAL"), Variant(member), Variant(e.link), Variant(u""), Variant(u""), Variant(e.add1),
          Variant(u"Soak Street"), Variant(u""), Variant(u"Leeds"), Variant(u""), Variant(u"LS1 1AA"), Variant(u""),
          Variant(int32_t{0}), Variant(e.main ? u"Y" : u""), Variant(int32_t{1}), Variant(u"Add1,Address:|"),
          Variant(false), Variant(false), Variant(int32_t{0}), Variant(int32_t{0}), Variant(int32_t{0}),
          Variant(int32_t{e.link ? 1 : 0}), Variant(u""), Variant(u"")};
}

std::u16string line_of(const std::string& who, int i) { return text::from_utf8(who + " edit " + std::to_string(i)); }

struct Outcome {
  int failures = 0;
  std::vector<int32_t> links;       // every link key an edit returned
  std::vector<std::u16string> add1;  // the first address line each of the member's locations should hold
  std::string first_failure;
};

// A thread: even edits post a new address, odd ones move the address just made (in place).
void edit_in_thread(const std::u16string& connection, int32_t member, int edits, Outcome& out) {
  ObjectRef a = create(u"brenmoor254.address");
  a->call(u"SysDebug", true);
  a->call(u"Connection", connection);
  const std::string who = "thread " + std::to_string(member);
  int32_t last = 0;
  for (int i = 0; i < edits; ++i) {
    const bool move = i % 2 == 1;
    const Edit e{move ? last : 0, line_of(who, i), !move && i == 0 ? true : (move && i == 1)};
    std::vector<Variant> args = form(member, e);
    int32_t key = 0;
    std::u16string error;
    try {
      key = automation::to_long(a->invoke(u"AmmendLocation", args));
      error = automation::to_string(a->get(u"LastError"));
    } catch (const automation::Error& x) {
      error = x.description();
    }
    if (key <= 0 || !error.empty() || (move && key != last)) {
      if (!out.failures++) out.first_failure = who + " edit " + std::to_string(i) + ": " + u8(error);
      a->put(u"LastError", Variant(u""));
      continue;
    }
    if (move) {
      out.add1.back() = e.add1;
    } else {
      last = key;
      out.links.push_back(key);
      out.add1.push_back(e.add1);
    }
  }
  db::release_thread_pool();
}

// A process: a page script of new addresses, run by the brenmoor254 command.
struct Process {
  std::unique_ptr<ChildProcess> command;
  std::string output;
  int32_t member = 0;
  int edits = 0;
};

Process start_process(const TempDir& dir, const std::u16string& connection, int32_t member, int edits) {
  std::string script = "[{\"create\": \"brenmoor254.address\", \"as\": \"a\"},\n"
                       "{\"call\": \"a\", \"member\": \"SysDebug\", \"args\": [true]},\n"
                       "{\"call\": \"a\", \"member\": \"Connection\", \"args\": [";
  host::write_json_string(script, connection);
  script += "]}";
  for (int i = 0; i < edits; ++i) {
    script += ",\n{\"call\": \"a\", \"member\": \"AmmendLocation\", \"args\": [";
    const std::vector<Variant> args = form(member, Edit{0, line_of("process " + std::to_string(member), i), i == 0});
    for (std::size_t k = 0; k < args.size(); ++k) {
      if (k) script += ", ";
      if (args[k].is_string()) host::write_json_string(script, args[k].as_string());
      else if (args[k].type() == automation::VarType::Boolean) script += args[k].as_bool() ? "true" : "false";
      else script += std::to_string(args[k].as_long());
    }
    script += "]},\n{\"get\": \"a\", \"member\": \"LastError\"}";
  }
  script += "]\n";
  const std::string name = "process-" + std::to_string(member);
  std::ofstream(dir.file(name + ".json"), std::ios::binary) << script;
  return Process{std::make_unique<ChildProcess>(command_run(dir.file(name + ".json"), dir.path().string(),
                                                            dir.file(name + ".out"))),
                 dir.file(name + ".out"), member, edits};
}

// The outcome of a finished process, from its output lines: the edits' results and LastError reads.
Outcome finish_process(Process& p) {
  Outcome out;
  const int status = p.command->wait();
  if (status != 0) {
    out.failures = p.edits;
    out.first_failure = "process " + std::to_string(p.member) + " ended with status " + std::to_string(status);
    return out;
  }
  std::ifstream in(p.output);
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n < 3) continue;  // create, SysDebug, Connection
    const int i = (n - 3) / 2;
    const host::Json j = host::parse_json(line);
    const host::Json* result = j.find(u"result");
    const host::Json* value = result ? result->find(u"value") : nullptr;
    const bool edit = (n - 3) % 2 == 0;
    const bool ok = edit ? value && value->number > 0 : value && value->string.empty();
    if (!ok) {
      if (!out.failures++) out.first_failure = "process " + std::to_string(p.member) + " edit " + std::to_string(i) + ": " + line;
      continue;
    }
    if (edit) {
      out.links.push_back(static_cast<int32_t>(value->number));
      out.add1.push_back(line_of("process " + std::to_string(p.member), i));
    }
  }
  return out;
}

class Soak : public SampleDatabaseTest {};

TEST_F(Soak, ThreadsAndProcessesEditAddressesOfTheirOwnMembers) {
  const int threads = size_from("BRENMOOR254_SOAK_THREADS", 4);
  const int edits = size_from("BRENMOOR254_SOAK_EDITS", 200);
  const int processes = size_from("BRENMOOR254_SOAK_PROCESSES", 2);
  const int members = threads + processes;
  const std::u16string first = scalar(u"SELECT isNull(max(individual_ref), 0) + 1 FROM individual");
  const int32_t base = std::stoi(u8(first));
  for (int m = 0; m < members; ++m) {
    const std::u16string ref = text::from_utf8(std::to_string(base + m));
    exec(u"INSERT INTO individual (individual_ref, surname) VALUES (" + ref + u", 'Soak')");
    exec(u"INSERT INTO member (individual_ref) VALUES (" + ref + u")");
  }
  const std::u16string locations_before = scalar(u"SELECT count(*) FROM location");
  db::release_thread_pool();

  std::vector<Process> children;
  for (int p = 0; p < processes; ++p) children.push_back(start_process(dir_, connection_string_, base + threads + p, edits));
  std::vector<Outcome> outcomes(members);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back(edit_in_thread, connection_string_, base + t, edits, std::ref(outcomes[t]));
  for (auto& w : workers) w.join();
  for (int p = 0; p < processes; ++p) outcomes[threads + p] = finish_process(children[p]);

  int failures = 0;
  std::vector<int32_t> all_links;
  std::size_t new_locations = 0;
  for (int m = 0; m < members; ++m) {
    const Outcome& o = outcomes[m];
    failures += o.failures;
    EXPECT_EQ(o.failures, 0) << o.first_failure;
    all_links.insert(all_links.end(), o.links.begin(), o.links.end());
    new_locations += o.add1.size();
    // Each location the member was given is there once, with the address it was last given.
    const std::u16string ref = text::from_utf8(std::to_string(base + m));
    std::vector<std::u16string> stored;
    for (const auto& row : rows(u"SELECT l.address1 FROM individual_loc ll JOIN location l ON l.location_ref = "
                                u"ll.location_ref WHERE ll.individual_ref = " + ref))
      stored.push_back(row[0]);
    std::vector<std::u16string> expected = o.add1;
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected) << "member " << base + m;
    EXPECT_EQ(scalar(u"SELECT count(*) FROM individual_loc WHERE main_location = 'Y' AND individual_ref = " + ref), u"1")
        << "member " << base + m;
  }
  EXPECT_EQ(failures, 0);
  std::sort(all_links.begin(), all_links.end());
  EXPECT_EQ(std::adjacent_find(all_links.begin(), all_links.end()), all_links.end()) << "a link key was handed out twice";
  EXPECT_EQ(std::stoul(u8(scalar(u"SELECT count(*) FROM location"))), std::stoul(u8(locations_before)) + new_locations);
  db::release_thread_pool();

  // The file as the sqlite3 shell sees it.
  const std::string check = "sqlite3 '" + db_path_ + "' 'PRAGMA integrity_check' > '" + dir_.file("integrity.txt") + "'";
  ASSERT_EQ(std::system(check.c_str()), 0);
  std::ifstream result(dir_.file("integrity.txt"));
  std::string verdict;
  std::getline(result, verdict);
  EXPECT_EQ(verdict, "ok");
}

}  // namespace
}  // namespace brenmoor254::testing
