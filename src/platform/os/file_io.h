#pragma once
// Small file helpers of the os layer. Paths are UTF-16 texts, handed to the file system as UTF-8.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brenmoor254::os {

std::filesystem::path to_path(std::u16string_view path);

bool file_exists(std::u16string_view path);

// The whole file, or nothing when it cannot be read or is larger than max_bytes.
std::optional<std::string> read_file(std::u16string_view path, std::size_t max_bytes = 64u << 20);

// Writes the bytes to a temporary file in the same folder and renames it over the path (through a
// symbolic link, the file it names), so that a reader sees the old file or the new one, never a
// part. A file that exists keeps its mode and owner. False, with the old file untouched and no
// temporary file left, when any step fails (a full disk, for one), when the file is read-only
// (no write permission bit set, or none for this process), or when its owner cannot be kept.
bool replace_file(std::u16string_view path, std::string_view bytes);
// The same, saying why it failed: 0 when the file was replaced, otherwise the errno of the step that
// failed (EACCES for a read-only file, EISDIR for a path that is not a regular file).
int replace_file_reporting(std::u16string_view path, std::string_view bytes);

// An exclusive advisory lock (flock) on the file "<path>.lock" beside the file (through a symbolic
// link, beside the file it names), held while the object lives. Every writer of the file, in any
// process, takes it around its read, change and replace, so that no write undoes another's. The
// lock file stays: removing it would let two writers lock two different files.
class FileLock {
 public:
  // Waits for the lock; nothing when the lock file cannot be opened or made.
  static std::optional<FileLock> exclusive(std::u16string_view path);
  FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileLock& operator=(FileLock&&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace brenmoor254::os
