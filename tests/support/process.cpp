#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace brenmoor254::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool keep_stderr) {
  if (argv.empty()) throw std::invalid_argument("no program");
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw std::runtime_error("pipe");
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  if (keep_stderr) posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  else posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int rc = posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  in_ = in[1];
  out_ = out[0];
  if (rc != 0) {
    ::close(in_);
    ::close(out_);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  // a child that exits before reading its input must not end the test with SIGPIPE
  signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
  close_input();
  wait();
}

void ChildProcess::write(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the child stopped reading
    done += static_cast<std::size_t>(n);
  }
}

void ChildProcess::close_input() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

bool ChildProcess::read_line(std::string& line) {
  for (;;) {
    const std::size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return true;
    }
    if (eof_) {
      line = std::move(buffer_);
      buffer_.clear();
      return !line.empty();
    }
    fill();
  }
}

void ChildProcess::fill() {
  char chunk[4096];
  ssize_t n;
  do n = ::read(out_, chunk, sizeof chunk);
  while (n < 0 && errno == EINTR);
  if (n <= 0) eof_ = true;
  else buffer_.append(chunk, static_cast<std::size_t>(n));
}

std::string ChildProcess::read_all() {
  std::string all;
  for (std::string line; read_line(line);) all += line + "\n";
  return all;
}

int ChildProcess::wait() {
  // what it still writes is read first, so that it never waits on a full pipe
  while (!eof_ && out_ >= 0) fill();
  if (pid_ > 0) {
    int st = 0;
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    pid_ = -1;
  }
  if (out_ >= 0) ::close(out_);
  out_ = -1;
  return status_;
}

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input) {
  ChildProcess child(argv);
  child.write(input);
  child.close_input();
  ProcessResult r;
  r.output = child.read_all();
  r.status = child.wait();
  return r;
}

bool running_as_root() { return geteuid() == 0; }

std::vector<std::string> as_unprivileged(std::vector<std::string> argv) {
  if (!running_as_root()) return argv;
  const std::string id = std::to_string(kUnprivilegedId);
  std::vector<std::string> out{"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

namespace {
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
}  // namespace

std::vector<std::string> command_run(const std::string& script, const std::string& folder,
                                     const std::string& output_file) {
  return {"sh", "-c",
          "cd " + quoted(folder) + " && exec " + quoted(BRENMOOR254_BINARY_DIR "/brenmoor254") + " run " +
              quoted(script) + " > " + quoted(output_file)};
}

}  // namespace brenmoor254::testing
