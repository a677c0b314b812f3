// The simulator's log (one line per event, stamped with the seconds since the
// start; README.md, "Log") and NowMs, the monotonic clock in milliseconds that
// the log and the server's timers count in.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace camsim::server_internal {

inline int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

class Log {
 public:
  // Opens the log at PATH ("-": standard output, "": none); on failure ERROR
  // says why.
  bool Open(const std::string& path, std::string& error) {
    start_ = NowMs();
    if (path.empty()) return true;
    if (path == "-") {
      f_ = stdout;
      return true;
    }
    const int fd = CreatePrivate(path, error);
    if (fd < 0) return false;
    f_ = fdopen(fd, "w");
    if (!f_) {
      error = std::strerror(errno);
      close(fd);
    }
    return f_ != nullptr;
  }
  ~Log() {
    if (f_ && f_ != stdout) fclose(f_);
  }
  __attribute__((format(printf, 2, 3))) void Line(const char* fmt, ...) {
    if (!f_) return;
    const int64_t t = NowMs() - start_;
    std::fprintf(f_, "%lld.%03lld ", static_cast<long long>(t / 1000), static_cast<long long>(t % 1000));
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(f_, fmt, ap);
    va_end(ap);
    std::fputc('\n', f_);
  }
  void Flush() {
    if (f_) std::fflush(f_);
  }

 private:
  // The log holds requests byte for byte, Authorization headers included, so
  // only its owner may read it: it is always a new file of mode 0600, never
  // an existing inode that someone may already hold open or have made
  // readable.  A regular file of ours at the path (the log of an earlier
  // run) is removed first; a symbolic link, any other kind of file and a
  // file of another user are refused and left as they are.  O_EXCL and
  // O_NOFOLLOW refuse whatever appears at the path in between.
  static int CreatePrivate(const std::string& path, std::string& error) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        error = "it is a symbolic link";
        return -1;
      }
      if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        error = "it exists and is not a regular file of this user";
        return -1;
      }
      if (unlink(path.c_str()) != 0) {
        error = std::string("cannot remove the earlier log: ") + std::strerror(errno);
        return -1;
      }
    } else if (errno != ENOENT) {
      error = std::strerror(errno);
      return -1;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      error = errno == EEXIST ? "a file appeared at the path while it was created" : std::strerror(errno);
      return -1;
    }
    // A umask only takes bits away; 0600 all the same.
    if (fchmod(fd, 0600) != 0) {
      error = std::strerror(errno);
      close(fd);
      return -1;
    }
    return fd;
  }

  FILE* f_ = nullptr;
  int64_t start_ = 0;
};

}  // namespace camsim::server_internal
