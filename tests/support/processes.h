#pragma once
// Other processes for the tests that need them: the brenmoor254 command running a page script,
// started at once and waited for later, so that several run at the same time.
#include <sys/types.h>

#include <string>

namespace brenmoor254::testing {

class CommandProcess {
 public:
  // Starts `brenmoor254 run SCRIPT` in folder, its standard output going to output_file.
  CommandProcess(const std::string& script, const std::string& folder, const std::string& output_file);
  CommandProcess(CommandProcess&& other) noexcept;
  CommandProcess(const CommandProcess&) = delete;
  ~CommandProcess();  // waits for a process not yet waited for

  // Waits for the process; its exit status, or -1 when it did not start or did not exit normally.
  int wait();
  const std::string& output_file() const { return output_; }

 private:
  pid_t pid_ = -1;
  std::string output_;
};

}  // namespace brenmoor254::testing
