// Loading the real module in tests: a temporary folder, a copy of filter.qvx loaded from it,
// host strings, the host's SayText recorded, and standard error captured (beep, about box).
#ifndef FILTER_TESTS_MODULE_FIXTURE_H
#define FILTER_TESTS_MODULE_FIXTURE_H

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host_side.h"
#include "hoststring.h"
#include "plugins.h"

namespace filter::testing {

namespace fs = std::filesystem;

inline std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file's size and a 64-bit hash of its bytes, read a piece at a time: a snapshot of a folder
// holding a large list holds none of it (tests measure the module's memory around one).
inline std::string fingerprint(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a
  std::size_t size = 0;
  std::vector<char> piece(1 << 16);
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
    const auto got = static_cast<std::size_t>(in.gcount());
    for (std::size_t k = 0; k < got; ++k)
      hash = (hash ^ static_cast<unsigned char>(piece[k])) * 0x100000001B3u;
    size += got;
  }
  return std::to_string(size) + " bytes, hash " + std::to_string(hash);
}

// Everything in a folder (names, kinds, sizes and contents' hashes), to prove init touched
// nothing else.
inline std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    files[e.path().string()] = e.is_symlink()        ? "link"
                               : e.is_directory()    ? "dir"
                               : e.is_regular_file() ? fingerprint(e.path())
                                                     : "special";
  return files;
}

// Closes a descriptor at the end of its scope.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// A fresh temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "filter-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& e : fs::recursive_directory_iterator(path_, ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A message as the host hands it over.
using HostString = qv::HostStringBuffer;

// A copy of the built module in folder, loaded (each folder gives its own instance).
class Module {
 public:
  explicit Module(const fs::path& folder, const std::string& name = "filter.qvx") {
    fs::create_directories(folder);
    path_ = folder / name;
    fs::copy_file(FILTER_MODULE_PATH, path_, fs::copy_options::overwrite_existing);
    load(path_.string());
  }
  // Loads the module at path as it stands (no copy).
  struct AsIs {};
  Module(AsIs, const std::string& path) { load(path); }
  ~Module() {
    if (handle_) dlclose(handle_);
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  QvCategoryFn category = nullptr;
  QvAboutFn about = nullptr;
  QvInitFn init = nullptr;
  QvProcessorFn processor = nullptr;
  const fs::path& path() const { return path_; }

  // processor() on text (a host string with the given count); returns out up to its zero.
  std::string process(std::string_view text) {
    HostString message(text);
    std::vector<char> out(QV_OUT_SIZE, '\x55');
    processor(message.chars(), out.data());
    return out.data();
  }

 private:
  void load(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    category = reinterpret_cast<QvCategoryFn>(dlsym(handle_, "category"));
    about = reinterpret_cast<QvAboutFn>(dlsym(handle_, "about"));
    init = reinterpret_cast<QvInitFn>(dlsym(handle_, "init"));
    processor = reinterpret_cast<QvProcessorFn>(dlsym(handle_, "processor"));
    if (!category || !about || !init || !processor) throw std::runtime_error("missing export");
  }
  fs::path path_;
  void* handle_ = nullptr;
};

// What fn wrote to standard error (the module's beep and about box go there).
inline std::string captureStderr(const std::function<void()>& fn) {
  std::fflush(stderr);
  char name[] = "/tmp/filter-stderr-XXXXXX";
  const int fd = mkstemp(name);
  const int saved = dup(STDERR_FILENO);
  dup2(fd, STDERR_FILENO);
  try {
    fn();
  } catch (...) {
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(fd);
    unlink(name);
    throw;
  }
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string s;
  lseek(fd, 0, SEEK_SET);
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
  close(fd);
  unlink(name);
  return s;
}

// The failure init() reported, as "<type> <code> <message>", or "ok".
inline std::string initOutcome(Module& m) {
  try {
    m.init();
    return "ok";
  } catch (const qv::FileOpenError& e) {
    return "FileOpenError " + std::to_string(e.code()) + " " + e.what();
  } catch (const qv::InOutError& e) {
    return "InOutError " + std::to_string(e.code()) + " " + e.what();
  } catch (const std::exception& e) {
    return std::string("other ") + e.what();
  }
}

// Runs fn in a child process (whose limits it may change) and returns its result.
std::string runInChild(const std::function<std::string()>& fn);

// Runs fn as an unprivileged user and returns its result. As root (CI), in a child process
// that has dropped to the user "nobody", so that permission checks apply.
std::string runUnprivileged(const std::function<std::string()>& fn);

}  // namespace filter::testing

#endif  // FILTER_TESTS_MODULE_FIXTURE_H
