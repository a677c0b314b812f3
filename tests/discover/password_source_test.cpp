// The password sources: one line, a private file only, and messages that
// never hold the password.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "discover/password_source.h"

using namespace camera;

namespace {

using namespace discover;

// Drives the two password readers, one on a descriptor and one on a path, and compares result,
// password and error text with tables of cases. The line cases go through FromPipe, which writes
// the whole input before reading, so an input must fit in the pipe's buffer. It closes the write
// end first because inputs such as "Secr3t!" have no newline and end only at end of file. The file
// cases use a fixture that makes real files with exact modes in a temporary directory.
std::string FromPipe(const std::string& input, PasswordRead& result, std::string& error) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fds[1]);
  SecretBuffer password;
  result = ReadPasswordLine(fds[0], password, error);
  close(fds[0]);
  return std::string(password.text());
}

TEST(PasswordSource, OneLineWithoutItsEnd) {
  struct Case {
    std::string input;
    PasswordRead result;
    std::string password;
  };
  const std::string longest(kMaxPasswordBytes, 'p');
  // The limit counts the password without its line end: kMaxPasswordBytes bytes plus "\r\n" pass,
  // one byte more fails. The explicit length 9 keeps the zero byte and what follows it; a plain
  // literal would stop at "Sec".
  const Case cases[] = {
      {"Secr3t!\n", PasswordRead::Ok, "Secr3t!"},
      {"Secr3t!\r\nsecond line\n", PasswordRead::Ok, "Secr3t!"},
      {"Secr3t!", PasswordRead::Ok, "Secr3t!"},
      {" spaces kept \n", PasswordRead::Ok, " spaces kept "},
      {"パスワード\n", PasswordRead::Ok, "パスワード"},
      {"\n", PasswordRead::Ok, ""},
      {"", PasswordRead::Ok, ""},
      {longest + "\r\n", PasswordRead::Ok, longest},
      {longest + "x\n", PasswordRead::Failed, ""},
      {std::string("Sec\0r3t!\n", 9), PasswordRead::Failed, ""},
  };
  for (const Case& c : cases) {
    PasswordRead result;
    std::string error;
    const std::string password = FromPipe(c.input, result, error);
    EXPECT_EQ(static_cast<int>(result), static_cast<int>(c.result)) << c.input.substr(0, 20);
    if (result == PasswordRead::Ok) {
      EXPECT_EQ(password, c.password);
    }
    EXPECT_EQ(error.find("Secr3t"), std::string::npos) << error;
    // Covers the overlong case, whose input is a run of 'p'.
    EXPECT_EQ(error.find("ppp"), std::string::npos) << error;
  }
}

class PasswordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the XXXXXX in place.
    char dir[] = "/tmp/norva-discover-test.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so each file made must be listed in files_.
    for (const std::string& f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }
  std::string File(const std::string& name, const std::string& content, mode_t mode) {
    const std::string path = dir_ + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
    // The umask can clear bits of the mode given to open, but not of chmod's, so 0620 or 0644 is
    // set exactly.
    chmod(path.c_str(), mode);
    files_.push_back(path);
    return path;
  }
  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(PasswordFileTest, OnlyAPrivateRegularFile) {
  struct Case {
    const char* name;
    mode_t mode;
    PasswordRead result;
    const char* message;
  };
  // Only read permission for group or others is refused, so 0620 passes. With both read bits set,
  // as in 0644, the message names the others.
  const Case cases[] = {
      {"private", 0600, PasswordRead::Ok, ""},
      {"owner-read-only", 0400, PasswordRead::Ok, ""},
      {"group-writable", 0620, PasswordRead::Ok, ""},
      {"group-readable", 0640, PasswordRead::Failed,
       "can be read by its group (mode 0640); make it private: chmod 600"},
      {"world-readable", 0644, PasswordRead::Failed, "can be read by others (mode 0644)"},
      {"other-only", 0604, PasswordRead::Failed, "can be read by others (mode 0604)"},
  };
  for (const Case& c : cases) {
    const std::string path = File(c.name, "Secr3t!\nnext\n", c.mode);
    SecretBuffer password;
    std::string error;
    const PasswordRead result = ReadPasswordFile(path, password, error);
    EXPECT_EQ(static_cast<int>(result), static_cast<int>(c.result)) << c.name;
    if (result == PasswordRead::Ok) {
      EXPECT_EQ(password.text(), "Secr3t!");
    } else {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    EXPECT_EQ(error.find("Secr3t"), std::string::npos) << error;
  }

  SecretBuffer password;
  std::string error;
  EXPECT_EQ(ReadPasswordFile(dir_, password, error), PasswordRead::Failed);
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  // This path is never created, so the open itself fails.
  EXPECT_EQ(ReadPasswordFile(dir_ + "/missing", password, error), PasswordRead::Failed);
  EXPECT_NE(error.find("cannot open the password file"), std::string::npos) << error;
}

}  // namespace
