// Test bodies that run in a forked child, so that they may crash, hit a
// resource limit (a full disk played by a file size limit) or give up root;
// what the child writes to its `out` comes back to the test.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace testtools {

// Runs body in a forked child and returns its exit status (-1 when it did
// not exit); what it wrote to out comes back in *message.
inline int InChild(const std::function<void(int out)>& body, std::string* message = nullptr) {
  int p[2];
  if (pipe(p) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    body(p[1]);
    _exit(0);
  }
  close(p[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (message != nullptr) *message = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same as the unprivileged user nobody (file permissions do not hold
// for root); exit status 99 when the user cannot be changed.
inline int AsUserInChild(const std::function<void(int out)>& body, std::string* message = nullptr) {
  return InChild(
      [&](int out) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        body(out);
      },
      message);
}

// The child's words to the test.
inline void Say(int out, const std::string& text) {
  [[maybe_unused]] const ssize_t n = write(out, text.data(), text.size());
}

}  // namespace testtools
