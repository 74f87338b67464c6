#pragma once
// What the fuzz targets share: a private folder the process works in (its configuration, INI files,
// documents and databases land there and nowhere else), a fresh sample database for each input,
// texts drawn from the input, and the check that stops the run when a property does not hold.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <string_view>

#include "platform/automation/error.h"
#include "platform/automation/variant.h"

namespace brenmoor254::fuzz {

// The process's folder (created on first use, removed at exit) and the current working folder
// from then on. Its configuration names a cipher key, the folder as IniFolder and a registration
// store with one registered component.
const std::string& workspace();
std::string workspace_file(std::string_view name);

// Replaces the process's database with a fresh copy of the sample database and resets the thread
// context to it. Returns its connection string.
std::u16string fresh_sample_database();

// The connection string of the process's database (without making it fresh).
std::u16string database_connection_string();

// A text of at most max_bytes UTF-8 bytes of input (malformed bytes become U+FFFD; three-byte
// forms of lone surrogates stay lone surrogates).
std::u16string consume_text(FuzzedDataProvider& in, std::size_t max_bytes = 256);

// A double from the input: small integers, halves, the limits of the integer types, or raw bits.
double consume_double(FuzzedDataProvider& in);

// Stops the run with a message when a property does not hold. (A literal message costs nothing
// inside loops; build longer ones only where a check runs once per input.)
[[noreturn]] void fail(std::string_view what);
inline void check(bool ok, std::string_view what) {
  if (!ok) fail(what);
}

// An automation error from a call is an answer; its number must be one a page can test for.
void check_error_number(const automation::Error& e, std::string_view where);

// A text for a message: UTF-8 with control characters shown as \\xNN.
std::string u8(std::u16string_view s);

}  // namespace brenmoor254::fuzz
