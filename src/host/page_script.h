#pragma once
// Runs page scripts: JSON arrays of create/call/get/put/sql steps, one output line per step.
#include <iosfwd>
#include <string>
#include <vector>

#include "host/json.h"
#include "platform/automation/variant.h"

namespace brenmoor254::host {

// Exit statuses of the run command.
inline constexpr int kScriptOk = 0;
inline constexpr int kScriptFailed = 1;
inline constexpr int kScriptMalformed = 2;

// Runs a whole script on the calling thread; writes JSON Lines to out and a message naming the
// malformed step (if any) to err. Returns the exit status.
int run_script(const std::string& script_utf8, std::ostream& out, std::ostream& err);

// The call command: one call on a new object. Every ARG is JSON when it parses as JSON, else a text.
// Writes the call's output line, or the creation's failure when the object could not be created.
int run_call(const std::string& progid, const std::string& member, const std::vector<std::string>& args,
             std::ostream& out, std::ostream& err);

// One value as the output lines show it: {"type": T, "value": V}.
std::string variant_json(const automation::Variant& v);
// An argument of a script (or of the call command) as a variant; objects are resolved by the caller.
automation::Variant json_argument(const Json& j);

}  // namespace brenmoor254::host
