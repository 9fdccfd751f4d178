// The platform layer on POSIX systems (Linux): files through open/read, the module's own name
// through the dynamic loader, the beep and the about box on standard error.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "cp1251.h"
#include "platform.h"
#include "words_data.h"

namespace filter::platform {

namespace {

// The input/output failure for a system error number, in the codes of the error table.
Failure ioFailure(int err) {
  switch (err) {
    case ENOENT: return inOutFailure(2);
    case ENOTDIR:
    case ENAMETOOLONG: return inOutFailure(3);
    case EMFILE:
    case ENFILE: return inOutFailure(4);
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EISDIR: return inOutFailure(5);
    case ENOSPC:
    case EDQUOT: return inOutFailure(101);
    default:  // the system's own number, even where it equals one of the table's codes
      return {Failure::Kind::InOut, err, "I/O error " + std::to_string(err)};
  }
}

void writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string_view builtinWords() {
  return {reinterpret_cast<const char*>(data::kWords), data::kWordsSize};
}

std::string moduleFileName() {
  Dl_info info{};
  link_map* map = nullptr;
  if (!dladdr1(reinterpret_cast<void*>(&moduleFileName), &info, reinterpret_cast<void**>(&map),
               RTLD_DL_LINKMAP) ||
      !info.dli_fname)
    return {};
  std::string name = info.dli_fname;
  if (!name.empty() && name.front() == '/') return name;
  // Loaded by a relative path: the loader resolved the folder against the current directory
  // of that moment, which may have changed since.
  char origin[PATH_MAX + 1] = {};
  if (!map || dlinfo(map, RTLD_DI_ORIGIN, origin) != 0 || origin[0] != '/') return {};
  const std::size_t slash = name.find_last_of('/');
  return std::string(origin) + "/" + (slash == std::string::npos ? name : name.substr(slash + 1));
}

bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::optional<Failure> readWholeFile(const std::string& path, std::string& content) {
  // Non-blocking, so that a FIFO put in the file's place cannot stall the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fileOpenFailure(ioFailure(errno).code, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Only a regular file is read: a FIFO, socket or device would block init or never end.
    ::close(fd);
    return fileOpenFailure(5, path);
  }
  content.clear();
  content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return ioFailure(err);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::nullopt;
}

std::optional<Failure> createEmptyFile(const std::string& path) {
  // O_EXCL: never truncates or follows anything that stands at the path, even a dangling link.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return ioFailure(errno);
  if (::close(fd) != 0 && errno != EINTR) return ioFailure(errno);
  return std::nullopt;
}

void showAbout(std::string_view text) {
  std::string lines(text);
  for (char& c : lines)
    if (c == '\r') c = '\n';
  writeAll(STDERR_FILENO, "About\n" + cp1251::toUtf8(lines) + "\n");
}

// No system conversion for Windows-1251 here: the code page's own table.
const std::array<unsigned char, 256>& foldTable() { return cp1251::kFold; }

void beep() { writeAll(STDERR_FILENO, "\a"); }

}  // namespace filter::platform
