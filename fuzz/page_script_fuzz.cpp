// The page-script reader: any bytes either run as a script or are refused as malformed (status 2
// with a message); a script that runs writes one JSON line per step, each readable again and
// numbered in order; every text of a script read is written back as JSON that reads as the same
// text. Scripts run against a fresh sample database in the fuzzing folder.
#include <cstdint>
#include <sstream>
#include <string>

#include "host/json.h"
#include "host/page_script.h"
#include "support/fuzz_env.h"

using namespace brenmoor254;
using fuzz::check;
using host::Json;

namespace {

// Texts are written out and read back as JSON.
void check_texts(const Json& j) {
  if (j.is(Json::Kind::String)) {
    std::string out;
    host::write_json_string(out, j.string);
    const Json back = host::parse_json(out);
    check(back.is(Json::Kind::String) && back.string == j.string, "a text does not survive JSON");
  }
  for (const Json& x : j.array) check_texts(x);
  for (const auto& m : j.object) {
    check_texts(m.value);
    Json key;
    key.kind = Json::Kind::String;
    key.string = m.key;
    check_texts(key);
  }
}

bool has_slash(const Json& j) {
  if (j.is(Json::Kind::String) && j.string.find(u'/') != std::u16string::npos) return true;
  for (const Json& x : j.array)
    if (has_slash(x)) return true;
  for (const auto& m : j.object)
    if (m.key.find(u'/') != std::u16string::npos || has_slash(m.value)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string script(reinterpret_cast<const char*>(data), size);
  std::size_t steps = 0;
  bool parsed = false;
  try {
    const Json j = host::parse_json(script);
    parsed = true;
    check_texts(j);
    // Any path a script could name stays inside the fuzzing folder.
    if (has_slash(j)) return 0;
    steps = j.array.size();
  } catch (const host::JsonError&) {
  }

  fuzz::fresh_sample_database();
  std::ostringstream out, err;
  const int status = host::run_script(script, out, err);
  check(status == host::kScriptOk || status == host::kScriptMalformed, "run_script returned " + std::to_string(status));
  if (!parsed) check(status == host::kScriptMalformed, "a text that is no JSON ran as a script");
  if (status == host::kScriptMalformed) {
    check(!err.str().empty(), "a malformed script gave no message");
    return 0;
  }
  std::istringstream lines(out.str());
  std::string line;
  std::size_t n = 0;
  while (std::getline(lines, line)) {
    Json j;
    try {
      j = host::parse_json(line);
    } catch (const host::JsonError& e) {
      fuzz::fail("output line " + std::to_string(n) + " is no JSON: " + e.what() + ": " + line);
    }
    const Json* step = j.find(u"step");
    check(step && step->is(Json::Kind::Number) && step->number == static_cast<double>(n),
          "output line " + std::to_string(n) + " has another step number: " + line);
    ++n;
  }
  check(n == steps, "a script of " + std::to_string(steps) + " steps wrote " + std::to_string(n) + " lines");
  return 0;
}
