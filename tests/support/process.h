#pragma once
// Real clients run by the tests (the sqlite3 shell, a headless browser): a child process with its
// standard input and output on pipes, and the unprivileged user a reader runs as.
#include <sys/types.h>

#include <string>
#include <vector>

namespace brenmoor254::testing {

class ChildProcess {
 public:
  // Starts argv[0] (searched on PATH). Its standard error goes with its output, or is dropped.
  explicit ChildProcess(const std::vector<std::string>& argv, bool keep_stderr = true);
  ~ChildProcess();  // closes its input and waits for it
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void write(const std::string& text);
  void close_input();
  // The next line of its output without the line feed; false at the end of its output.
  bool read_line(std::string& line);
  // The rest of its output.
  std::string read_all();
  // Its exit status (128 + signal number when a signal ended it).
  int wait();

 private:
  void fill();  // reads what the child wrote next, or notes the end of its output
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
  bool eof_ = false;
  int status_ = -1;
};

struct ProcessResult {
  int status;
  std::string output;  // standard output and error together
};

// The words that run `brenmoor254 run SCRIPT` (the command of this build) in folder, its output
// going to output_file: for commands that run side by side and write more than a pipe holds.
std::vector<std::string> command_run(const std::string& script, const std::string& folder,
                                     const std::string& output_file);

// Runs a program to its end with the given input.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input = "");

// The account a reader without write permission runs as: nobody when the tests run as root.
constexpr uid_t kUnprivilegedId = 65534;
bool running_as_root();
// The words that start a program as that account (none when the tests are no root: the file
// permissions already hold for the test's own user then).
std::vector<std::string> as_unprivileged(std::vector<std::string> argv);

}  // namespace brenmoor254::testing
