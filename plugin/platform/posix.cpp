// The platform layer on POSIX systems (Linux): files through open/read, the module's own name
// through the dynamic loader, the beep and the about box on standard error.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/embedded.h"
#include "platform/platform.h"
#include "text/cp1251.h"

namespace filter::platform {

namespace {

// The input/output code for a system error number (see IoCode).
int ioCode(int err) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kInvalidFilename;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EISDIR: return kFileAccessDenied;
    case ENOMEM: return kOutOfMemory;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    default: return kSystemCodeBase + err;  // never one of the codes above
  }
}

Failure ioFailure(int err) { return inOutFailure(ioCode(err)); }

// The paths a name in /proc/self/maps may stand for: the kernel writes a newline in a name as
// \012 and leaves a backslash as it is, so each \012 reads two ways (at most 2^10 readings are
// tried; past that, each \012 as one way or the other).
std::vector<std::string> readingsOf(std::string_view shown) {
  std::vector<std::size_t> at;
  for (std::size_t k = shown.find("\\012"); k != std::string_view::npos;
       k = shown.find("\\012", k + 4))
    at.push_back(k);
  const std::size_t choices = at.size() <= 10 ? std::size_t{1} << at.size() : 2;
  std::vector<std::string> out;
  for (std::size_t mask = 0; mask < choices; ++mask) {
    std::string path;
    std::size_t from = 0;
    for (std::size_t k = 0; k < at.size(); ++k) {
      const bool newline = at.size() <= 10 ? (mask >> k) & 1 : mask == 1;
      path.append(shown.substr(from, at[k] - from)).append(newline ? "\n" : "\\012");
      from = at[k] + 4;
    }
    out.push_back(path.append(shown.substr(from)));
  }
  return out;
}

// The whole of /proc/self/maps (what was read, if a read fails: error is then its errno value).
std::string readMaps(int& error) {
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return {};
  }
  std::string maps;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    maps.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return maps;
}

// One record of the maps file: "start-end perms offset major:minor inode   path".
struct Mapping {
  unsigned long long from = 0, to = 0, inode = 0;
  unsigned major = 0, minor = 0;
  std::string_view shown;  // the path as the record shows it
};

bool parseMapping(const std::string& text, Mapping& m) {
  unsigned long long offset = 0;
  char perms[8] = {};
  int pathAt = 0;
  if (std::sscanf(text.c_str(), "%llx-%llx %7s %llx %x:%x %llu %n", &m.from, &m.to, perms, &offset,
                  &m.major, &m.minor, &m.inode, &pathAt) < 7 ||
      pathAt == 0)
    return false;
  m.shown = std::string_view(text).substr(static_cast<std::size_t>(pathAt));
  return true;
}

constexpr std::string_view kDeleted = " (deleted)";

bool endsDeleted(std::string_view name) {
  return name.size() > kDeleted.size() && name.substr(name.size() - kDeleted.size()) == kDeleted;
}

// The mapping's own link holds the name as it is, newlines too, where the kernel lets the
// process read it: that name, and without " (deleted)" if it ends so. None if unreadable.
std::vector<std::string> linkedNames(const Mapping& m) {
  std::vector<std::string> names;
  char range[64];
  std::snprintf(range, sizeof range, "/proc/self/map_files/%llx-%llx", m.from, m.to);
  std::string link(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink(range, link.data(), link.size());
    if (n < 0) return names;
    if (static_cast<std::size_t>(n) < link.size()) {
      link.resize(static_cast<std::size_t>(n));
      break;
    }
    link.resize(link.size() * 2);
  }
  names.push_back(link);
  if (endsDeleted(link)) names.push_back(link.substr(0, link.size() - kDeleted.size()));
  return names;
}

// Of the names the record's path may stand for (readingsOf(), and the same without
// " (deleted)"), the one whose file is the mapped one (same device and inode); else, the file
// being gone or replaced, one whose folder is there (the stripped names tried first).
std::string chooseFromRecord(const Mapping& m) {
  std::vector<std::string> names = readingsOf(m.shown);
  if (endsDeleted(m.shown))
    for (const std::string& n : readingsOf(m.shown.substr(0, m.shown.size() - kDeleted.size())))
      names.push_back(n);
  for (const std::string& n : names) {
    struct stat st {};
    if (::stat(n.c_str(), &st) == 0 && st.st_ino == m.inode && m.major == major(st.st_dev) &&
        m.minor == minor(st.st_dev))
      return n;
  }
  for (std::size_t k = names.size(); k-- > 0;) {
    const std::string folder = names[k].substr(0, names[k].find_last_of('/') + 1);
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return names[k];
  }
  return names.back();
}

// The file name of the mapping that holds address, from /proc/self/maps: the kernel writes
// the full path there whatever its length. Of the names the line may stand for, the one whose
// file is the mapped one (same device and inode); if none is (the file was deleted or replaced
// since: " (deleted)" follows the name), one whose folder is there. Empty if not found; error
// is then the errno value that kept the record from being read, if any.
std::string mappedFileName(const void* address, int& error) {
  const std::string maps = readMaps(error);
  const auto at = reinterpret_cast<uintptr_t>(address);
  for (std::size_t line = 0; line < maps.size();) {
    std::size_t end = maps.find('\n', line);
    if (end == std::string::npos) end = maps.size();
    const std::string text(maps.data() + line, end - line);
    line = end + 1;
    Mapping m;
    if (!parseMapping(text, m) || at < m.from || at >= m.to) continue;
    if (m.shown.empty() || m.shown.front() != '/') return {};
    const std::vector<std::string> linked = linkedNames(m);
    for (const std::string& n : linked) {
      struct stat st {};
      if (::stat(n.c_str(), &st) == 0 && st.st_ino == m.inode) return n;
    }
    if (!linked.empty()) return linked.back();
    return chooseFromRecord(m);
  }
  return {};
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

std::optional<std::string_view> builtinWords() {
  return std::string_view(reinterpret_cast<const char*>(data::kWords), data::kWordsSize);
}

std::string moduleFileName(int* code) {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&moduleFileName), &info) || !info.dli_fname) return {};
  if (info.dli_fname[0] == '/') return info.dli_fname;
  // Loaded by a relative path: the loader resolved the folder against the current directory
  // of that moment, which may have changed since. The kernel's record of the mapping gives
  // the full path, of any length.
  int error = 0;
  std::string name = mappedFileName(reinterpret_cast<void*>(&moduleFileName), error);
  if (name.empty() && error && code) *code = ioCode(error);
  return name;
}

namespace {

// A path as the *at() calls take it: a folder descriptor and a name in it. Paths up to
// PATH_MAX are used as they are; a longer one is reached folder by folder, so that a module
// in a deep folder finds its word file too.
class At {
 public:
  explicit At(const std::string& path) {
    if (path.size() < PATH_MAX || path.front() != '/') {
      name_ = path;
      return;
    }
    const std::size_t slash = path.find_last_of('/');
    name_ = path.substr(slash + 1);
    folder_ = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t from = 1; folder_ >= 0 && from < slash;) {
      std::size_t end = path.find('/', from);
      if (end == std::string::npos || end > slash) end = slash;
      if (end > from) {
        const std::string part = path.substr(from, end - from);
        const int next = ::openat(folder_, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        error_ = next < 0 ? errno : 0;
        ::close(folder_);
        folder_ = next;
      }
      from = end + 1;
    }
    if (folder_ < 0 && error_ == 0) error_ = errno;
  }
  ~At() {
    if (folder_ >= 0) ::close(folder_);
  }
  At(const At&) = delete;
  At& operator=(const At&) = delete;
  int folder() const { return folder_ >= 0 ? folder_ : AT_FDCWD; }
  const char* name() const { return name_.c_str(); }
  int error() const { return error_; }  // errno of reaching the folder, 0 if it was reached

 private:
  int folder_ = -1;
  int error_ = 0;
  std::string name_;
};

// Closes a descriptor however its scope ends (memory running out while reading, too).
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string shownPath(const std::string& path) { return path; }

bool exists(const std::string& path) {
  const At at(path);
  struct stat st {};
  return at.error() == 0 && ::fstatat(at.folder(), at.name(), &st, 0) == 0;
}

bool isFile(const std::string& path) {
  const At at(path);
  struct stat st {};
  return at.error() == 0 && ::fstatat(at.folder(), at.name(), &st, 0) == 0 && !S_ISDIR(st.st_mode);
}

std::optional<Failure> readFile(const std::string& path,
                                const std::function<bool(std::string_view)>& consume) {
  const At at(path);
  if (at.error()) return fileOpenFailure(ioCode(at.error()), path);
  // Non-blocking, so that a FIFO put in the file's place cannot stall the open.
  const Descriptor file{
      ::openat(at.folder(), at.name(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) {
    // A socket cannot be opened at all (ENXIO): refused like every other file that is not a
    // regular one.
    const int err = errno;
    struct stat st {};
    if (err == ENXIO || (::fstatat(at.folder(), at.name(), &st, 0) == 0 && !S_ISREG(st.st_mode)))
      return fileOpenFailure(kFileAccessDenied, path);
    return fileOpenFailure(ioCode(err), path);
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
    // Only a regular file is read: a FIFO, socket or device would block init or never end.
    return fileOpenFailure(kFileAccessDenied, path);
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ioFailure(errno);
    if (n == 0 || !consume({buffer, static_cast<std::size_t>(n)})) break;
  }
  return std::nullopt;
}

std::optional<Failure> createEmptyFile(const std::string& path) {
  const At at(path);
  if (at.error()) return ioFailure(at.error());
  // O_EXCL: never truncates or follows anything that stands at the path, even a dangling link.
  const int fd =
      ::openat(at.folder(), at.name(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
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
