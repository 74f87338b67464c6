#include "platform/word/package.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/automation/error.h"
#include "platform/os/file_io.h"
#include "platform/text/text.h"

namespace brenmoor254::word {

using automation::Error;

namespace {

// File errors with the numbers pages know from file access.
constexpr int32_t kFileNotFound = 53;
constexpr int32_t kPermissionDenied = 70;
constexpr int32_t kFileAccess = 75;
constexpr int32_t kPathNotFound = 76;

Error file_error(int err, const std::string& path, const char* what) {
  std::u16string p = text::from_utf8(path);
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return Error(kPathNotFound, u"Path not found: " + p);
    case EACCES:
    case EPERM:
    case EROFS:
      return Error(kPermissionDenied, u"Permission denied: " + p);
    default:
      return Error(kFileAccess, text::u16(what) + u": " + p + u" (" + text::from_utf8(std::strerror(err)) + u")");
  }
}

Error damaged(const std::string& path, const std::string& why) {
  return Error(automation::errnum::InvalidCall,
               u"The file is not a Word document or template: " + text::from_utf8(path) + u" (" +
                   text::from_utf8(why) + u")");
}

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

Package Package::read(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      throw Error(kFileNotFound, u"File not found: " + text::from_utf8(path));
    throw file_error(errno, path, "Cannot read the file");
  }
  if (!S_ISREG(st.st_mode)) throw damaged(path, "not a regular file");
  if (::access(path.c_str(), R_OK) != 0) throw file_error(errno, path, "Cannot read the file");

  int zerr = 0;
  std::unique_ptr<zip_t, ZipCloser> z(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr));
  if (!z) {
    zip_error_t e;
    zip_error_init_with_code(&e, zerr);
    std::string why = zip_error_strerror(&e);
    zip_error_fini(&e);
    throw damaged(path, why);
  }
  Package pkg;
  zip_int64_t n = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t zs;
    if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &zs) != 0) throw damaged(path, "unreadable entry");
    std::string name = zs.name ? zs.name : "";
    if (name.empty() || name.back() == '/') continue;  // folder entries carry no part
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), 0),
                                                        zip_fclose);
    if (!f) throw damaged(path, "cannot open part " + name);
    std::string data;
    char buf[65536];
    for (;;) {
      zip_int64_t got = zip_fread(f.get(), buf, sizeof buf);
      if (got < 0) throw damaged(path, "cannot read part " + name);
      if (got == 0) break;
      data.append(buf, static_cast<std::size_t>(got));
    }
    pkg.set(name, std::move(data));
  }
  return pkg;
}

const std::string& Package::part(const std::string& name) const {
  auto it = parts_.find(name);
  if (it == parts_.end()) throw Error(automation::errnum::InvalidCall, u"The package has no part " + text::from_utf8(name));
  return it->second;
}

void Package::set(const std::string& name, std::string data) {
  auto [it, inserted] = parts_.insert_or_assign(name, std::move(data));
  if (inserted) order_.push_back(name);
}

void Package::write(const std::string& path) const {
  // Build the zip in memory first, so that nothing touches the disk until the whole package exists.
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &ze);
  if (!mem) throw Error(kFileAccess, u"Cannot create the package in memory");
  zip_source_keep(mem);
  zip_t* z = zip_open_from_source(mem, ZIP_TRUNCATE, &ze);
  if (!z) {
    zip_source_free(mem);
    throw Error(kFileAccess, u"Cannot create the package in memory");
  }
  auto fail = [&](const char* what) {
    zip_discard(z);
    zip_source_free(mem);
    return Error(kFileAccess, text::u16(what));
  };
  // [Content_Types].xml first, as Office writes it.
  std::vector<std::string> names;
  if (has("[Content_Types].xml")) names.push_back("[Content_Types].xml");
  for (const auto& n : order_)
    if (n != "[Content_Types].xml") names.push_back(n);
  for (const auto& n : names) {
    const std::string& data = parts_.at(n);
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    if (!s) throw fail("Cannot add a part to the package");
    zip_int64_t index = zip_file_add(z, n.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(s);
      throw fail("Cannot add a part to the package");
    }
    // The fastest deflate: a document's XML shrinks nearly as much as with the default level, in
    // a third of the time.
    if (zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1) != 0)
      throw fail("Cannot add a part to the package");
  }
  if (zip_close(z) != 0) {
    zip_discard(z);
    zip_source_free(mem);
    throw Error(kFileAccess, u"Cannot write the package");
  }
  std::string bytes;
  if (zip_source_open(mem) == 0) {
    char buf[65536];
    for (;;) {
      zip_int64_t got = zip_source_read(mem, buf, sizeof buf);
      if (got <= 0) break;
      bytes.append(buf, static_cast<std::size_t>(got));
    }
    zip_source_close(mem);
  }
  zip_source_free(mem);
  if (bytes.empty()) throw Error(kFileAccess, u"Cannot write the package");

  // A file already there is replaced only when it may be written, and keeps its mode and owner.
  // Its read-only attribute (no write permission for anyone) holds even for the superuser, as on
  // the platform the pages come from.
  struct stat old {};
  bool replacing = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  if (replacing && ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0))
    throw Error(kFileAccess, u"The file is read-only: " + text::from_utf8(path));

  // Written beside the target and renamed over it when complete, keeping its mode and owner.
  if (int err = os::replace_file_reporting(text::from_utf8(path), bytes)) throw file_error(err, path, "Cannot write the file");
}

}  // namespace brenmoor254::word
