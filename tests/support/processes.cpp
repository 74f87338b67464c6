#include "support/processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <utility>
#include <vector>

extern char** environ;

namespace brenmoor254::testing {

CommandProcess::CommandProcess(const std::string& script, const std::string& folder, const std::string& output_file)
    : output_(output_file) {
  const std::string command = BRENMOOR254_BINARY_DIR "/brenmoor254";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv{const_cast<char*>(command.c_str()), const_cast<char*>("run"),
                          const_cast<char*>(script.c_str()), nullptr};
  if (posix_spawn(&pid_, command.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

CommandProcess::CommandProcess(CommandProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), output_(std::move(other.output_)) {}

CommandProcess::~CommandProcess() { wait(); }

int CommandProcess::wait() {
  if (pid_ < 0) return -1;
  int status = 0;
  const pid_t pid = std::exchange(pid_, -1);
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace brenmoor254::testing
