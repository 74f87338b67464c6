#include "platform/os/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "platform/os/temp_name.h"
#include "platform/text/text.h"

namespace brenmoor254::os {

std::filesystem::path to_path(std::u16string_view path) { return std::filesystem::path(text::to_utf8(path)); }

bool file_exists(std::u16string_view path) {
  std::error_code ec;
  return std::filesystem::exists(to_path(path), ec);
}

std::optional<std::string> read_file(std::u16string_view path, std::size_t max_bytes) {
  std::error_code ec;
  const auto p = to_path(path);
  if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
  auto size = std::filesystem::file_size(p, ec);
  if (ec || size > max_bytes) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::size_t>(in.gcount()) != bytes.size()) return std::nullopt;
  return bytes;
}

namespace {

// The file a write through path changes: through a symbolic link, the file it names.
std::optional<std::filesystem::path> write_target(std::u16string_view path) {
  std::error_code ec;
  auto target = to_path(path);
  if (std::filesystem::is_symlink(target, ec)) {
    target = std::filesystem::weakly_canonical(target, ec);
    if (ec) return std::nullopt;
  }
  if (target.filename().empty()) return std::nullopt;
  return target;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A temporary file beside the target, removed unless it was renamed over it.
class TempFile {
 public:
  explicit TempFile(const std::filesystem::path& target, mode_t mode) {
    for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
      path_ = target;
      path_ += "." + text::to_utf8(temp_name());
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd_ < 0 && errno != EEXIST) break;
    }
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  bool close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
  }
  bool rename_over(const std::filesystem::path& target) {
    kept_ = ::rename(path_.c_str(), target.c_str()) == 0;
    return kept_;
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool kept_ = false;
};

bool read_only(const std::filesystem::path& target, const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target.c_str(), W_OK) != 0;
}

}  // namespace

int replace_file_reporting(std::u16string_view path, std::string_view bytes) {
  const auto target = write_target(path);
  if (!target) return EINVAL;
  struct stat old {};
  const bool exists = ::stat(target->c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return EISDIR;
  if (exists && read_only(*target, old)) return EACCES;

  TempFile temp(*target, exists ? (old.st_mode & 07777) : 0666);
  if (temp.fd() < 0) return errno;
  errno = 0;
  if (!write_all(temp.fd(), bytes)) return errno ? errno : EIO;
  if (exists) {
    // The owner first: a change of owner clears the set-id bits that the mode then restores.
    if (::fchown(temp.fd(), old.st_uid, old.st_gid) != 0) return errno;
    if (::fchmod(temp.fd(), old.st_mode & 07777) != 0) return errno;
  }
  if (::fsync(temp.fd()) != 0 || !temp.close()) return errno;
  return temp.rename_over(*target) ? 0 : errno;
}

bool replace_file(std::u16string_view path, std::string_view bytes) { return replace_file_reporting(path, bytes) == 0; }

std::optional<FileLock> FileLock::exclusive(std::u16string_view path) {
  const auto target = write_target(path);
  if (!target) return std::nullopt;
  auto lock_path = *target;
  lock_path += ".lock";
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::nullopt;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd);
      return std::nullopt;
    }
  }
  return FileLock(fd);
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace brenmoor254::os
