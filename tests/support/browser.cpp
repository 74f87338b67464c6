#include "support/browser.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "support/process.h"

namespace brenmoor254::testing {

namespace {

// Everything the closing script reports is URI-encoded, so that the browser's serialisation of the
// report element leaves it as it is.
constexpr const char* kPageHead = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>fragment</title><script>
var report = [];
window.alert = function (m) { report.push('alert ' + encodeURIComponent(String(m))); };
window.onerror = function (m) { report.push('error ' + encodeURIComponent(String(m))); };
</script></head><body>
)";

constexpr const char* kPageTail = R"(
<script>
(function () {
  var keys = 0;
  var inputs = document.querySelectorAll('input[onkeyup]');
  function press(value, key) {
    for (var i = 0; i < inputs.length; i++) {
      inputs[i].value = value;
      inputs[i].dispatchEvent(new KeyboardEvent('keyup', {key: key, bubbles: true}));
      keys++;
    }
  }
  function spans(word) {
    var all = document.querySelectorAll('span[id]');
    for (var i = 0; i < all.length; i++)
      report.push(word + ' ' + encodeURIComponent(all[i].id + '=' + all[i].innerHTML));
  }
  press('01234', '4');
  spans('typed');
  press('', 'Backspace');
  spans('cleared');
  var options = document.querySelectorAll('option');
  for (var j = 0; j < options.length; j++) {
    report.push('option ' + encodeURIComponent(options[j].text));
    report.push('value ' + encodeURIComponent(options[j].value));
  }
  report.push('keys ' + keys);
  report.push('loaded');
  var pre = document.createElement('pre');
  pre.id = 'brenmoor254-report';
  pre.textContent = '\n' + report.join('\n') + '\n';
  document.body.appendChild(pre);
})();
</script></body></html>
)";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string uri_decoded(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string file_url(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

}  // namespace

BrowserReport run_in_browser(const std::string& folder, const std::string& body_html) {
  const std::string page = folder + "/fragment.html";
  std::ofstream(page, std::ios::binary | std::ios::trunc) << kPageHead << body_html << kPageTail;

  std::vector<std::string> argv{"chromium",
                                "--headless",
                                "--disable-gpu",
                                "--disable-quic",
                                "--no-first-run",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync",
                                "--user-data-dir=" + folder + "/chromium-profile"};
  if (running_as_root()) argv.push_back("--no-sandbox");  // the sandbox refuses to run as root
  argv.push_back("--dump-dom");
  argv.push_back(file_url(page));

  BrowserReport report;
  ChildProcess browser(argv, /*keep_stderr=*/false);
  browser.close_input();
  report.raw = browser.read_all();
  browser.wait();

  const std::size_t start = report.raw.find("<pre id=\"brenmoor254-report\">");
  if (start == std::string::npos) return report;
  std::istringstream lines(report.raw.substr(start));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("</pre>", 0) == 0) break;
    const std::size_t sp = line.find(' ');
    const std::string word = line.substr(0, sp);
    const std::string rest = sp == std::string::npos ? "" : uri_decoded(line.substr(sp + 1));
    if (word == "alert") report.alerts.push_back(rest);
    else if (word == "error") report.errors.push_back(rest);
    else if (word == "option") report.options.push_back(rest);
    else if (word == "value") report.values.push_back(rest);
    else if (word == "typed") report.spans_typed.push_back(rest);
    else if (word == "cleared") report.spans_cleared.push_back(rest);
    else if (word == "keys") report.key_presses = std::stoi(rest);
    else if (word == "loaded") report.loaded = true;
  }
  return report;
}

}  // namespace brenmoor254::testing
