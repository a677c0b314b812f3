// Starting the browser: the URL as the browser gets it, the $BROWSER entries,
// and real programs started detached with an argument vector.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/launcher.h"

namespace {

using Args = std::vector<std::string>;

TEST(BrowserUrlArgument, SchemeRule) {
  const struct {
    const char* url;
    const char* argument;
  } cases[] = {
      {"192.168.0.20/java.html", "http://192.168.0.20/java.html"},
      {"192.168.0.20", "http://192.168.0.20"},
      {"https://192.168.0.20/g6viewer/g6monitor.html", "https://192.168.0.20/g6viewer/g6monitor.html"},
      {"http://10.0.0.1", "http://10.0.0.1"},
      {"HTTPS://10.0.0.1", "HTTPS://10.0.0.1"},
      {"-x", "http://-x"},
      {"--new-window", "http://--new-window"},
      {"a b", "http://a b"},
      {"file:///etc/pas", "http://file:///etc/pas"},
      {"javascript:x", "http://javascript:x"},
      {"https:/x", "http://https:/x"},
      {"", "http://"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::BrowserUrlArgument(c.url), c.argument) << c.url;
}

TEST(BrowserCommand, EntryWords) {
  const std::string url = "http://a b%s";
  const struct {
    const char* entry;
    Args argv;
  } cases[] = {
      {"firefox", {"firefox", url}},
      {"/usr/bin/firefox", {"/usr/bin/firefox", url}},
      {"  firefox \t --new-window  ", {"firefox", "--new-window", url}},
      {"firefox %s", {"firefox", url}},
      {"firefox --url=%s --x", {"firefox", "--url=" + url, "--x"}},
      {"echo 100%% %s", {"echo", "100%", url}},
      {"echo 100%", {"echo", "100%", url}},
      {"a %s %s", {"a", url, url}},
      {"a $(rm) ;|&", {"a", "$(rm)", ";|&", url}},
      {"", {}},
      {"   ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::BrowserCommand(c.entry, url), c.argv) << '"' << c.entry << '"';
}

// Keeps $BROWSER and $PATH as they were and removes the launch hook.
class LauncherEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"BROWSER", "PATH"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
  }
  void TearDown() override {
    platform::SetLaunchHookForTests(nullptr);
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

using BrowserChoice = LauncherEnvironment;

TEST_F(BrowserChoice, FirstEntryOfBrowserElseXdgOpen) {
  std::vector<Args> launched;
  platform::SetLaunchHookForTests([&](const Args& argv) { launched.push_back(argv); });
  const struct {
    const char* browser;  // nullptr: unset
    Args argv;
  } cases[] = {
      {nullptr, {"xdg-open", "http://-x"}},
      {"", {"xdg-open", "http://-x"}},
      {"firefox", {"firefox", "http://-x"}},
      {"::firefox --new-window:chromium", {"firefox", "--new-window", "http://-x"}},
      {"w3m %s -dump", {"w3m", "http://-x", "-dump"}},
      {": :", {"xdg-open", "http://-x"}},
  };
  for (const auto& c : cases) {
    if (c.browser)
      setenv("BROWSER", c.browser, 1);
    else
      unsetenv("BROWSER");
    launched.clear();
    EXPECT_TRUE(platform::OpenUrlInBrowser("-x"));
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], c.argv) << (c.browser ? c.browser : "(unset)");
  }
}

// Real programs: a recording script that writes its arguments, one a line,
// and its parent's process id.
class RealLaunch : public LauncherEnvironment {
 protected:
  void SetUp() override {
    LauncherEnvironment::SetUp();
    char pattern[] = "/tmp/norva-launcher-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    LauncherEnvironment::TearDown();
  }
  // A recorder at dir/name that writes to dir/name.out.
  std::string Recorder(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    std::ofstream script(path);
    script << "#!/bin/sh\n"
           << "out='" << path << ".out'\n"
           << "{ echo \"ppid=$PPID\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.tmp\"\n"
           << "mv \"$out.tmp\" \"$out\"\n";
    script.close();
    chmod(path.c_str(), 0755);
    return path;
  }
  // The recorded lines, waiting up to 10 s for them; empty when none came.
  static std::vector<std::string> Recorded(const std::string& recorder) {
    const std::string out = recorder + ".out";
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string dir_;
};

TEST_F(RealLaunch, ArgumentsArriveWholeAndNoZombieIsLeft) {
  const std::string recorder = Recorder("rec");
  ASSERT_TRUE(platform::LaunchDetached({recorder, "-x", "a b", "$(touch " + dir_ + "/pwned)", ""}));
  const std::vector<std::string> lines = Recorded(recorder);
  ASSERT_EQ(lines.size(), 5u);
  // Adopted by another process: not our child, so never our zombie.
  EXPECT_NE(lines[0], "ppid=" + std::to_string(getpid()));
  EXPECT_EQ(lines[1], "-x");
  EXPECT_EQ(lines[2], "a b");
  EXPECT_EQ(lines[3], "$(touch " + dir_ + "/pwned)");
  EXPECT_EQ(lines[4], "");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/pwned"));
  // The intermediate child has been reaped: nothing of ours is left to reap.
  EXPECT_LE(waitpid(-1, nullptr, WNOHANG), 0);
}

TEST_F(RealLaunch, MissingProgramIsReported) {
  EXPECT_FALSE(platform::LaunchDetached({dir_ + "/no-such-program", "x"}));
  EXPECT_FALSE(platform::LaunchDetached({}));
  EXPECT_FALSE(platform::LaunchDetached({"", "x"}));
}

TEST_F(RealLaunch, BrowserListTakesTheFirstThatStarts) {
  const std::string recorder = Recorder("browser");
  setenv("BROWSER", (dir_ + "/missing:" + recorder + " --new-window %s:" + dir_ + "/never").c_str(), 1);
  EXPECT_TRUE(platform::OpenUrlInBrowser("-x/java.html"));
  const std::vector<std::string> lines = Recorded(recorder);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "--new-window");
  EXPECT_EQ(lines[2], "http://-x/java.html");
}

TEST_F(RealLaunch, XdgOpenWhenNoBrowserEntryStarts) {
  const std::string recorder = Recorder("xdg-open");
  const char* path = std::getenv("PATH");
  setenv("PATH", (dir_ + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  setenv("BROWSER", (dir_ + "/missing").c_str(), 1);
  EXPECT_TRUE(platform::OpenUrlInBrowser("https://10.0.0.1/g6viewer/g6monitor.html"));
  const std::vector<std::string> lines = Recorded(recorder);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "https://10.0.0.1/g6viewer/g6monitor.html");
}

}  // namespace
