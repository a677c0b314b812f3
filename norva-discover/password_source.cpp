#include "discover/password_source.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "discover/discover_text.h"

using namespace camera;
using model::UiLanguageIndex;

namespace discover {
namespace {

volatile sig_atomic_t promptSignal = 0;
void OnPromptSignal(int signal) { promptSignal = signal; }

// The terminal of the question, for the handlers below: its settings as
// they were and as the question sets them (echo off), and the question.
int promptTty = -1;
termios promptSaved{};
termios promptQuiet{};
const char* promptText = "";
struct sigaction promptStopAction {};

// Ctrl+Z: the terminal gets its own settings back while the program is
// stopped (the default action of the signal, raised again), and echo goes
// off again when it goes on.
void OnPromptStop(int) {
  const int savedErrno = errno;
  tcsetattr(promptTty, TCSANOW, &promptSaved);
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stopped here until SIGCONT
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  sigaction(SIGTSTP, &promptStopAction, nullptr);
  tcsetattr(promptTty, TCSANOW, &promptQuiet);
  errno = savedErrno;
}

// Going on after any stop (fg, or SIGCONT after SIGSTOP): the shell may have
// put its own settings on the terminal meanwhile.  Echo off, and the
// question again (the terminal dropped what was typed before the stop).
void OnPromptContinue(int) {
  const int savedErrno = errno;
  tcsetattr(promptTty, TCSANOW, &promptQuiet);
  const ssize_t written = write(promptTty, promptText, std::strlen(promptText));
  (void)written;
  errno = savedErrno;
}

// Sets `action` for `signal` unless the signal is ignored: a program
// started with Ctrl+\ or Ctrl+Z ignored keeps them so.
void TakeSignal(int signal, const struct sigaction& action, struct sigaction& old) {
  sigaction(signal, nullptr, &old);
  if (old.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
}

PasswordRead ReadLine(int fd, SecretBuffer& password, std::string& error, bool stopOnSignal,
                      UiLanguageIndex language) {
  password = SecretBuffer(kMaxPasswordBytes + 2);
  size_t held = 0;
  for (;;) {
    if (stopOnSignal && promptSignal != 0) {
      password.Wipe();
      return PasswordRead::Interrupted;
    }
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      password.Wipe();
      error = DiscoverText(DTX_PASSWORD_READ_ERROR, language, {std::strerror(errno)});
      return PasswordRead::Failed;
    }
    if (n == 0 || c == '\n') break;
    if (c == '\0') {
      password.Wipe();
      error = DiscoverText(DTX_PASSWORD_NUL, language);
      return PasswordRead::Failed;
    }
    if (held == kMaxPasswordBytes + 1) {
      password.Wipe();
      error = DiscoverText(DTX_PASSWORD_TOO_LONG, language, {std::to_string(kMaxPasswordBytes)});
      return PasswordRead::Failed;
    }
    password.data()[held++] = c;
  }
  if (held > 0 && password.data()[held - 1] == '\r') password.data()[--held] = '\0';
  if (held > kMaxPasswordBytes) {
    password.Wipe();
    error = DiscoverText(DTX_PASSWORD_TOO_LONG, language, {std::to_string(kMaxPasswordBytes)});
    return PasswordRead::Failed;
  }
  return PasswordRead::Ok;
}

}  // namespace

PasswordRead ReadPasswordLine(int fd, SecretBuffer& password, std::string& error, UiLanguageIndex language) {
  return ReadLine(fd, password, error, false, language);
}

PasswordRead ReadPasswordFile(const std::string& path, SecretBuffer& password, std::string& error,
                              UiLanguageIndex language) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = DiscoverText(DTX_PASSWORD_FILE_OPEN, language, {path, std::strerror(errno)});
    return PasswordRead::Failed;
  }
  // The file that was opened is the one judged.
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    error = DiscoverText(DTX_PASSWORD_FILE_NOT_REGULAR, language, {path});
    return PasswordRead::Failed;
  }
  if ((status.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    close(fd);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    error = DiscoverText((status.st_mode & S_IROTH) ? DTX_PASSWORD_FILE_OTHERS : DTX_PASSWORD_FILE_GROUP, language,
                         {path, mode});
    return PasswordRead::Failed;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  const PasswordRead result = ReadLine(fd, password, error, false, language);
  close(fd);
  return result;
}

PasswordRead PromptPassword(const char* prompt, SecretBuffer& password, std::string& error,
                            UiLanguageIndex language) {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    error = DiscoverText(DTX_NO_TERMINAL, language);
    return PasswordRead::Failed;
  }
  termios saved{};
  if (tcgetattr(tty, &saved) != 0) {
    close(tty);
    error = DiscoverText(DTX_NO_TERMINAL, language);
    return PasswordRead::Failed;
  }
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  quiet.c_lflag |= ECHONL;
  promptTty = tty;
  promptSaved = saved;
  promptQuiet = quiet;
  promptText = prompt;

  // Ctrl+C, Ctrl+\, a hang-up or SIGTERM during the question end the read
  // (no restart), so the terminal's echo comes back before the program ends.
  // Ctrl+Z gives it back while the program is stopped.
  promptSignal = 0;
  struct sigaction action {
  }, oldInt{}, oldTerm{}, oldHup{}, oldQuit{}, oldStop{}, oldContinue{};
  action.sa_handler = OnPromptSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);
  sigaction(SIGHUP, &action, &oldHup);
  TakeSignal(SIGQUIT, action, oldQuit);
  promptStopAction.sa_handler = OnPromptStop;
  sigemptyset(&promptStopAction.sa_mask);
  promptStopAction.sa_flags = 0;
  TakeSignal(SIGTSTP, promptStopAction, oldStop);
  struct sigaction continueAction {};
  continueAction.sa_handler = OnPromptContinue;
  sigemptyset(&continueAction.sa_mask);
  TakeSignal(SIGCONT, continueAction, oldContinue);

  tcsetattr(tty, TCSAFLUSH, &quiet);
  const ssize_t written = write(tty, prompt, std::strlen(prompt));
  (void)written;
  const PasswordRead result = ReadLine(tty, password, error, true, language);
  // No handler may change the terminal once its settings are back.
  sigaction(SIGTSTP, &oldStop, nullptr);
  sigaction(SIGCONT, &oldContinue, nullptr);
  tcsetattr(tty, TCSAFLUSH, &saved);
  if (result == PasswordRead::Interrupted) {
    const ssize_t newline = write(tty, "\n", 1);
    (void)newline;
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGHUP, &oldHup, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  close(tty);
  promptTty = -1;
  // Ctrl+\ quits as it does anywhere else, now that the terminal is as it was.
  if (promptSignal == SIGQUIT) raise(SIGQUIT);
  return result;
}

}  // namespace discover
