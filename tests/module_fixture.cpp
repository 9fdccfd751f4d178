// The host side of the module tests: SayText, exported by the test program as the host
// exports it, and running a check in a child process (as an unprivileged user, say).
#include "module_fixture.h"

#include <grp.h>
#include <sys/wait.h>

namespace filter::testing {

std::string runInChild(const std::function<std::string()>& fn) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string result = fn();
    (void)!write(fds[1], result.data(), result.size());
    _exit(0);
  }
  close(fds[1]);
  std::string result;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    result.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "child died";
  return result;
}

std::string runUnprivileged(const std::function<std::string()>& fn) {
  if (geteuid() != 0) return fn();
  return runInChild([&] {
    const gid_t nogroup = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(65534) != 0)
      return std::string("cannot drop privileges");
    return fn();
  });
}

}  // namespace filter::testing

extern "C" QV_EXPORT int32_t QV_CALL SayText(const char* text, int32_t a, int32_t b) {
  return filter::testing::recordSayText(text, a, b);
}
