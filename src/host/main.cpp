// The brenmoor254 command: run page scripts, make single calls, create databases (a file or a
// server database named by its connection string) and copy one database into another.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/classes.h"
#include "frame/error_patterns.h"
#include "host/page_script.h"
#include "platform/db/client.h"
#include "platform/db/odbc/server_schema.h"
#include "platform/text/text.h"

using namespace brenmoor254;

namespace {

int usage() {
  std::cerr << "usage: brenmoor254 run [FILE|-]\n"
               "       brenmoor254 call PROGID MEMBER [ARG ...]\n"
               "       brenmoor254 init-db PATH|CONNECTION-STRING [--sample] [--force]\n"
               "       brenmoor254 copy-db FROM TO\n";
  return host::kScriptMalformed;
}

int run(const std::vector<std::string>& args) {
  if (args.size() > 1) return usage();
  std::string script;
  if (args.empty() || args[0] == "-") {
    script.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
      std::cerr << "brenmoor254 run: cannot read " << args[0] << "\n";
      return host::kScriptFailed;
    }
    script.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return host::run_script(script, std::cout, std::cerr);
}

int call(const std::vector<std::string>& args) {
  if (args.size() < 2) return usage();
  return host::run_call(args[0], args[1], std::vector<std::string>(args.begin() + 2, args.end()), std::cout, std::cerr);
}

int init_db(const std::vector<std::string>& args) {
  std::string path;
  bool sample = false, force = false;
  for (const auto& a : args) {
    if (a == "--sample") sample = true;
    else if (a == "--force") force = true;
    else if (path.empty() && !a.empty() && a[0] != '-') path = a;
    else return usage();
  }
  if (path.empty()) return usage();
  try {
    const std::u16string target = text::from_utf8(path);
    if (db::odbc::is_server_connection_string(target)) db::odbc::create_server_database(target, sample);
    else db::create_database(path, sample, force);
  } catch (...) {
    std::cerr << "brenmoor254 init-db: " << text::to_utf8(frame::as_error(std::current_exception()).description())
              << "\n";
    return host::kScriptFailed;
  }
  return host::kScriptOk;
}

int copy_db(const std::vector<std::string>& args) {
  if (args.size() != 2) return usage();
  try {
    db::odbc::copy_database(text::from_utf8(args[0]), text::from_utf8(args[1]),
                            [](const std::string& line) { std::cout << line << std::endl; });
  } catch (...) {
    std::cerr << "brenmoor254 copy-db: " << text::to_utf8(frame::as_error(std::current_exception()).description())
              << "\n";
    return host::kScriptFailed;
  }
  return host::kScriptOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    if (cmd == "run") return run(args);
    if (cmd == "call") return call(args);
    if (cmd == "init-db") return init_db(args);
    if (cmd == "copy-db") return copy_db(args);
  } catch (const std::exception& e) {
    std::cerr << "brenmoor254: " << e.what() << "\n";
    return host::kScriptFailed;
  }
  return usage();
}
