#pragma once
// Fragments tried in a real browser (headless Chromium): the fragment is written into a page whose
// own script records every alert() and every uncaught error, types into every input that has a
// key-up script and then clears them all, and reports what the browser made of the page.
#include <string>
#include <vector>

namespace brenmoor254::testing {

struct BrowserReport {
  std::vector<std::string> alerts;   // the messages of alert() calls, in order
  std::vector<std::string> errors;   // uncaught script errors ("Uncaught TypeError: ...")
  std::vector<std::string> options;  // the text of every <option>, as the browser shows it
  std::vector<std::string> values;   // the value of every <option>, as a form would post it
  std::vector<std::string> spans_typed;    // "id=content" of every span with an id, after typing
  std::vector<std::string> spans_cleared;  // the same after clearing the inputs
  int key_presses = 0;               // key-up events dispatched to inputs with a key-up script
  bool loaded = false;               // the page's closing script ran
  std::string raw;                   // the browser's output, for failure messages
};

// Loads body_html (UTF-8) as the body of a page from a file in folder and reports on it.
BrowserReport run_in_browser(const std::string& folder, const std::string& body_html);

}  // namespace brenmoor254::testing
