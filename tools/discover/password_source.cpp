/*
 * Reads one password line from a descriptor, a private file or the controlling terminal. The three
 * routes end in the same byte-wise reader, so the length and content rules are the same for each.
 * The file route checks type and permissions before it reads, and the terminal route turns echo
 * off around the read. The terminal route shares a process-wide signal flag with its handler, so
 * only one prompt may run at a time.
 */
#include "discover/password_source.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace discover {
namespace {

// Set by the handler and polled by ReadLine during a prompt; sig_atomic_t is a type a handler may
// write.
volatile sig_atomic_t promptSignal = 0;
void OnPromptSignal(int signal) { promptSignal = signal; }

PasswordRead ReadLine(int fd, SecretBuffer& password, std::string& error, bool stopOnSignal) {
  password = SecretBuffer(kMaxPasswordBytes + 2);
  size_t held = 0;
  for (;;) {
    if (stopOnSignal && promptSignal != 0) {
      password.Wipe();
      return PasswordRead::Interrupted;
    }
    char c = 0;
    // One byte per call, so whatever follows the newline stays in the descriptor for a later
    // reader.
    const ssize_t n = read(fd, &c, 1);
    // A caught signal fails the read with EINTR; going round again reaches the flag check above.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      password.Wipe();
      error = std::string("cannot read the password: ") + std::strerror(errno);
      return PasswordRead::Failed;
    }
    // End of file ends the line as a newline does, so empty input gives Ok with an empty password.
    if (n == 0 || c == '\n') break;
    if (c == '\0') {
      password.Wipe();
      error = "the password holds a NUL byte";
      return PasswordRead::Failed;
    }
    // One byte over the limit is let in because it may be the CR of a CRLF ending. Once that CR is
    // stripped below, the exact limit is checked again.
    if (held == kMaxPasswordBytes + 1) {
      password.Wipe();
      error = "the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes";
      return PasswordRead::Failed;
    }
    password.data()[held++] = c;
  }
  if (held > 0 && password.data()[held - 1] == '\r') password.data()[--held] = '\0';
  if (held > kMaxPasswordBytes) {
    password.Wipe();
    error = "the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes";
    return PasswordRead::Failed;
  }
  return PasswordRead::Ok;
}

}  // namespace

PasswordRead ReadPasswordLine(int fd, SecretBuffer& password, std::string& error) {
  return ReadLine(fd, password, error, false);
}

PasswordRead ReadPasswordFile(const std::string& path, SecretBuffer& password, std::string& error) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; it is cleared again once
  // the file is known to be regular.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot open the password file " + path + ": " + std::strerror(errno);
    return PasswordRead::Failed;
  }
  // The file that was opened is the one judged.
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    error = "the password file " + path + " is not a regular file";
    return PasswordRead::Failed;
  }
  // Mode 0600 passes; 0640 is refused naming the group, and 0644 naming others, since that bit is
  // tested first in the message.
  if ((status.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    close(fd);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    error = "refusing the password file " + path + ": it can be read by " +
            ((status.st_mode & S_IROTH) ? "others" : "its group") + " (mode " + mode +
            "); make it private: chmod 600 " + path;
    return PasswordRead::Failed;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  const PasswordRead result = ReadLine(fd, password, error, false);
  close(fd);
  return result;
}

PasswordRead PromptPassword(const char* prompt, SecretBuffer& password, std::string& error) {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    error = "no terminal to ask for the password on (use --password-stdin or --password-file)";
    return PasswordRead::Failed;
  }
  termios saved{};
  if (tcgetattr(tty, &saved) != 0) {
    close(tty);
    error = "no terminal to ask for the password on (use --password-stdin or --password-file)";
    return PasswordRead::Failed;
  }
  // Ctrl+C, a hang-up or SIGTERM during the question end the read (no
  // restart), so the terminal's echo comes back before the program ends.
  promptSignal = 0;
  struct sigaction action {
  }, oldInt{}, oldTerm{}, oldHup{};
  action.sa_handler = OnPromptSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);
  sigaction(SIGHUP, &action, &oldHup);

  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  // ECHONL still echoes the Enter key, so the cursor moves to a new line although the password
  // stays hidden.
  quiet.c_lflag |= ECHONL;
  tcsetattr(tty, TCSAFLUSH, &quiet);
  const ssize_t written = write(tty, prompt, std::strlen(prompt));
  (void)written;
  const PasswordRead result = ReadLine(tty, password, error, true);
  // Echo returns before the old handlers do: a signal with its default action in between would end
  // the program with the terminal still silent.
  tcsetattr(tty, TCSAFLUSH, &saved);
  // No Enter was echoed in this case, so the line is ended by hand.
  if (result == PasswordRead::Interrupted) {
    const ssize_t newline = write(tty, "\n", 1);
    (void)newline;
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGHUP, &oldHup, nullptr);
  close(tty);
  return result;
}

}  // namespace discover
