#pragma once
// The error patterns of the methods that catch: with the debug switch on, a failure of the body is
// described in LastError and the method returns normally with its result as it stood; with the switch
// off the failure reaches the page. Methods that diagnose also write a text after a clean run while
// the errors-only switch is off.
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "frame/thread_context.h"
#include "platform/automation/error.h"
#include "platform/text/text.h"

namespace brenmoor254::frame {

// "<number>: <description>"
std::u16string error_text_number(const automation::Error& e);
// "Description: <d><br>Source: <s><br>Step: <step>"
std::u16string error_text_step(const automation::Error& e, std::u16string_view step);

// Turns any failure escaping a body into an automation error.
automation::Error as_error(std::exception_ptr p);

// Runs body. With the debug switch on, a failure is caught: describe(error) goes into last_error and
// the call returns false. Returns true when the body ran to its end.
template <class Body, class Describe>
bool run_caught(std::u16string& last_error, Body&& body, Describe&& describe) {
  if (!context().debug) {
    body();
    return true;
  }
  try {
    body();
    return true;
  } catch (...) {
    last_error = describe(as_error(std::current_exception()));
    return false;
  }
}

// As run_caught; after a clean run with the debug switch on and the errors-only switch off,
// success_text() goes into last_error.
template <class Body, class Describe, class Success>
bool run_diagnosed(std::u16string& last_error, Body&& body, Describe&& describe, Success&& success_text) {
  bool ok = run_caught(last_error, std::forward<Body>(body), std::forward<Describe>(describe));
  if (ok && context().debug && !context().errors_only) last_error = success_text();
  return ok;
}

}  // namespace brenmoor254::frame
