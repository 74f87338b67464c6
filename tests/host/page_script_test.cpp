// The run command's protocol: steps, output lines, argument forms, failures and malformed scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "host/page_script.h"
#include "platform/automation/cycles.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

struct ScriptRun {
  int status;
  std::vector<std::string> lines;
  std::string err;
};

ScriptRun run_steps(const std::string& script) {
  std::ostringstream out, err;
  ScriptRun r;
  r.status = host::run_script(script, out, err);
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) r.lines.push_back(line);
  r.err = err.str();
  return r;
}

class PageScript : public DatabaseTest {};

TEST_F(PageScript, RunsStepsAndWritesOneLineEach) {
  ScriptRun r = run_steps(R"([
    {"create": "brenmoor254.Helper", "as": "h"},
    {"call": "h", "member": "returnSQLFriendlyString", "args": ["O'Brien"]},
    {"create": "brenmoor254.address", "as": "a"},
    {"put": "a", "member": "LastSql", "value": "x"},
    {"get": "a", "member": "lastsql"},
    {"call": "a", "member": "TextID", "args": [{"int16": 7}]},
    {"sql": "SELECT 1 AS one, 'two' AS two, NULL AS three"}
  ])");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.lines.size(), 7u);
  EXPECT_EQ(r.lines[0], R"({"step": 0, "object": "h"})");
  EXPECT_EQ(r.lines[1],
            R"({"step": 1, "result": {"type": "String", "value": "O''Brien"}, "args": [{"type": "String", "value": "O'Brien"}]})");
  EXPECT_EQ(r.lines[3], R"({"step": 3})");
  EXPECT_EQ(r.lines[4], R"({"step": 4, "result": {"type": "String", "value": "x"}})");
  EXPECT_EQ(r.lines[5], R"({"step": 5, "result": {"type": "Empty"}, "args": [{"type": "Integer", "value": 7}]})");
  EXPECT_EQ(r.lines[6],
            R"({"step": 6, "columns": ["one", "two", "three"], "rows": [[{"type": "Long", "value": 1}, {"type": "String", "value": "two"}, {"type": "Null"}]]})");
}

TEST_F(PageScript, AFailedCallIsItsOutputLineAndTheScriptGoesOn) {
  ScriptRun r = run_steps(R"([
    {"create": "brenmoor254.Nothing", "as": "x"},
    {"create": "brenmoor254.Helper", "as": "h"},
    {"call": "h", "member": "NoSuchMember"},
    {"call": "h", "member": "returnSQLFriendlyString", "args": [null]},
    {"get": "nobody", "member": "LastSql"},
    {"sql": "SELEC 1"}
  ])");
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.lines.size(), 6u);
  EXPECT_NE(r.lines[0].find(R"("error": {"number": 429,)"), std::string::npos) << r.lines[0];
  EXPECT_EQ(r.lines[1], R"({"step": 1, "object": "h"})");
  EXPECT_NE(r.lines[2].find(R"("number": 438,)"), std::string::npos) << r.lines[2];
  EXPECT_NE(r.lines[3].find(R"("number": 94,)"), std::string::npos) << r.lines[3];
  EXPECT_NE(r.lines[4].find(R"("number": 91,)"), std::string::npos) << r.lines[4];
  EXPECT_NE(r.lines[5].find(R"("number": -2147217900,)"), std::string::npos) << r.lines[5];
}

TEST_F(PageScript, ArgumentFormsBecomeTheirVariants) {
  ScriptRun r = run_steps(R"([
    {"create": "HalvaneDCT.Dictionary", "as": "d"},
    {"create": "brenmoor254.Helper", "as": "h"},
    {"call": "d", "member": "Add", "args": ["i", {"int16": 5}]},
    {"call": "d", "member": "Add", "args": ["b", {"byte": 200}]},
    {"call": "d", "member": "Add", "args": ["l", 3000000000]},
    {"call": "d", "member": "Add", "args": ["t", {"date": "2024-03-05T10:20:30"}]},
    {"call": "d", "member": "Add", "args": ["e", {"empty": true}]},
    {"call": "d", "member": "Add", "args": ["o", {"object": "h"}]},
    {"call": "d", "member": "Item", "args": ["i"]},
    {"call": "d", "member": "Item", "args": ["b"]},
    {"call": "d", "member": "Item", "args": ["l"]},
    {"call": "d", "member": "Item", "args": ["t"]},
    {"call": "d", "member": "Item", "args": ["e"]},
    {"call": "d", "member": "Item", "args": ["o"], "as": "same"},
    {"call": "same", "member": "returnSQLFriendlyString", "args": ["it's"]},
    {"get": "d", "member": "Count"}
  ])");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.lines.size(), 16u);
  EXPECT_NE(r.lines[8].find(R"("result": {"type": "Integer", "value": 5})"), std::string::npos);
  EXPECT_NE(r.lines[9].find(R"("result": {"type": "Byte", "value": 200})"), std::string::npos);
  EXPECT_NE(r.lines[10].find(R"("result": {"type": "Double", "value": 3000000000})"), std::string::npos);
  EXPECT_NE(r.lines[11].find(R"("result": {"type": "Date", "value": "2024-03-05T10:20:30"})"), std::string::npos);
  EXPECT_NE(r.lines[12].find(R"("result": {"type": "Empty"})"), std::string::npos);
  EXPECT_NE(r.lines[13].find(R"("result": {"type": "Object", "value": "Helper"})"), std::string::npos);
  EXPECT_NE(r.lines[14].find(R"("value": "it''s")"), std::string::npos) << r.lines[14];
  EXPECT_EQ(r.lines[15], R"({"step": 15, "result": {"type": "Long", "value": 6}})");
}

TEST_F(PageScript, LoneSurrogatesTravelBothWays) {
  ScriptRun r = run_steps(R"([
    {"create": "brenmoor254.Helper", "as": "h"},
    {"call": "h", "member": "returnSQLFriendlyString", "args": ["a\ud800'\udc00\ud83d\ude00"]}
  ])");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.lines[1].find(R"("value": "a\ud800''\udc00)" "\xF0\x9F\x98\x80" R"(")"), std::string::npos)
      << r.lines[1];
}

TEST_F(PageScript, AMalformedStepStopsTheScriptWithStatus2) {
  struct M {
    const char* script;
    std::size_t lines_before;
  };
  const M cases[] = {
      {"[{\"create\": \"brenmoor254.Helper\", \"as\": \"h\"}, {\"call\": \"h\"}, {\"create\": \"x\", \"as\": \"y\"}]", 1},
      {"[{\"frobnicate\": 1}]", 0},
      {"[{\"create\": \"brenmoor254.Helper\"}]", 0},
      {"[{\"call\": \"h\", \"member\": \"m\", \"args\": [{\"int16\": 40000}]}]", 0},
      {"[{\"call\": \"h\", \"member\": \"m\", \"args\": [{\"date\": \"05/03/2024\"}]}]", 0},
      {"[{\"get\": \"h\", \"member\": \"m\", \"extra\": 1}]", 0},
      {"{\"not\": \"an array\"}", 0},
      {"[{\"create\": ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ScriptRun r = run_steps(c.script);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.lines.size(), c.lines_before);
    EXPECT_FALSE(r.err.empty());
  }
  ScriptRun r = run_steps("[{\"frobnicate\": 1}]");
  EXPECT_NE(r.err.find("step 0"), std::string::npos) << r.err;
}

TEST_F(PageScript, DoublesWithoutAJsonNumberStillGiveAValidLine) {
  SKIP_ON_POSTGRES("PostgreSQL refuses a float that overflows, as SQL Server does; the infinities come from the embedded engine");
  ScriptRun r = run_steps(R"([
    {"sql": "SELECT 1e300 * 1e300 AS up, -1e300 * 1e300 AS down, 2.5 AS plain"}
  ])");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0],
            R"({"step": 0, "columns": ["up", "down", "plain"], "rows": [[{"type": "Double", "value": 1e999}, )"
            R"({"type": "Double", "value": -1e999}, {"type": "Double", "value": 2.5}]]})");
  EXPECT_EQ(host::variant_json(Variant(std::nan(""))), R"({"type": "Double", "value": null})");
}

struct CallRun {
  int status;
  std::string out;
};

CallRun run_call(const std::string& progid, const std::string& member, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  CallRun r;
  r.status = host::run_call(progid, member, args, out, err);
  r.out = out.str();
  return r;
}

TEST_F(PageScript, TheCallCommandShowsTheCallOrWhyTheObjectWasNotMade) {
  CallRun ok = run_call("brenmoor254.Helper", "returnSQLFriendlyString", {"O'Brien"});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out,
            R"({"step": 1, "result": {"type": "String", "value": "O''Brien"}, "args": [{"type": "String", "value": "O'Brien"}]})"
            "\n");
  // an ARG that parses as JSON is that JSON
  CallRun typed = run_call("HalvaneDCT.Dictionary", "Exists", {"12"});
  EXPECT_EQ(typed.status, 0);
  EXPECT_NE(typed.out.find(R"("args": [{"type": "Long", "value": 12}])"), std::string::npos) << typed.out;

  CallRun failed = run_call("brenmoor254.Helper", "NoSuchMember", {});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.out.find(R"({"step": 1, "error": {"number": 438,)"), std::string::npos) << failed.out;

  CallRun unknown = run_call("brenmoor254.Nothing", "X", {});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.out.find(R"({"step": 0, "error": {"number": 429,)"), std::string::npos) << unknown.out;
}

}  // namespace
}  // namespace brenmoor254::testing

namespace brenmoor254::testing {
namespace {

// A script whose dictionary holds itself: the script's objects, cycle and all, are freed when it
// ends (a leak checker sees none left), and a later script starts with nothing of it.
TEST_F(PageScript, ObjectsHoldingThemselvesAreFreedWhenTheScriptEnds) {
  automation::collect_cycles();
  ScriptRun r = run_steps(R"([
    {"create": "HalvaneDCT.Dictionary", "as": "d"},
    {"call": "d", "member": "Add", "args": ["self", {"object": "d"}]},
    {"get": "d", "member": "Count"}
  ])");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[2], R"({"step": 2, "result": {"type": "Long", "value": 1}})");
  EXPECT_EQ(automation::collect_cycles(), 0u) << "the script's end had freed them already";
}

}  // namespace
}  // namespace brenmoor254::testing
