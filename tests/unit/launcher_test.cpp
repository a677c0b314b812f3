// Starting the browser: the URL as the browser gets it, the $BROWSER entries,
// and real programs started detached with an argument vector: what they
// inherit (descriptors, ids, environment).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/launcher.h"
#include "support/recording_browser.h"

namespace {

// A program started detached as the browser and the text viewer are.
bool Started(const std::vector<std::string>& argv) { return platform::StartProgram(argv, -1).error == 0; }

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

// Keeps the variables the launcher reads or passes on as they were and
// removes the launch hook.  The elevation variables are unset for each case
// (a run under sudo would otherwise start every program as the user).
class LauncherEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"BROWSER", "PATH", "SUDO_UID", "SUDO_GID", "PKEXEC_UID", "HOME", "USER", "LOGNAME",
                             "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "QT_STYLE_OVERRIDE"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    for (const char* name : {"SUDO_UID", "SUDO_GID", "PKEXEC_UID"}) unsetenv(name);
  }
  void TearDown() override {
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
  const platform::ProgramStarter record = [&](const Args& argv, int) {
    launched.push_back(argv);
    return platform::WatchedStart{};
  };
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
    EXPECT_TRUE(platform::OpenUrlInBrowser("-x", record));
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
  // A recording browser at dir/name that writes to dir/name.out, its
  // parent's process id first.
  std::string Recorder(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    test_support::WriteRecordingBrowser(path, path + ".out", true);
    return path;
  }
  // The recorded lines, waiting up to 10 s for them; empty when none came.
  static std::vector<std::string> Recorded(const std::string& recorder) {
    return test_support::RecordedLines(recorder + ".out", std::chrono::seconds(10));
  }
  std::string dir_;
};

TEST_F(RealLaunch, ArgumentsArriveWholeAndNoZombieIsLeft) {
  const std::string recorder = Recorder("rec");
  ASSERT_TRUE(Started({recorder, "-x", "a b", "$(touch " + dir_ + "/pwned)", ""}));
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
  EXPECT_FALSE(Started({dir_ + "/no-such-program", "x"}));
  EXPECT_FALSE(Started({}));
  EXPECT_FALSE(Started({"", "x"}));
}

TEST_F(RealLaunch, BrowserListTakesTheFirstThatStarts) {
  const std::string recorder = Recorder("browser");
  setenv("BROWSER", (dir_ + "/missing:" + recorder + " --new-window %s:" + dir_ + "/never").c_str(), 1);
  EXPECT_TRUE(platform::OpenUrlInBrowser("-x/java.html", platform::StartProgram));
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
  EXPECT_TRUE(platform::OpenUrlInBrowser("https://10.0.0.1/g6viewer/g6monitor.html", platform::StartProgram));
  const std::vector<std::string> lines = Recorded(recorder);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "https://10.0.0.1/g6viewer/g6monitor.html");
}

// No browser and no xdg-open: the page cannot open, and one line on
// standard error says which program could not be started and why.
TEST_F(RealLaunch, NoBrowserAtAllIsSaidInOneLine) {
  setenv("PATH", dir_.c_str(), 1);  // holds no xdg-open
  setenv("BROWSER", (dir_ + "/missing").c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(platform::OpenUrlInBrowser("10.0.0.1/java.html", platform::StartProgram));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(": the browser could not be started: xdg-open: No such file or directory\n"), std::string::npos)
      << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// A prober: a script that writes, one "key=value" a line, its ids, a few
// variables ("(unset)" when unset) and the target of every descriptor it
// holds ("fd=...").
class ProbedLaunch : public RealLaunch {
 protected:
  std::string Prober(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    std::ofstream script(path);
    script << "#!/bin/sh\n"
           << "out='" << path << ".out'\n"
           << R"sh({
  echo "uid=$(id -u)"; echo "gid=$(id -g)"; echo "groups=$(id -G)"
  for v in HOME USER LOGNAME XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS SUDO_UID SUDO_GID PKEXEC_UID \
           QT_STYLE_OVERRIDE DISPLAY; do
    eval "printf '%s=%s\n' $v \"\${$v-(unset)}\""
  done
  for f in /proc/$$/fd/*; do echo "fd=$(readlink "$f")"; done
} > "$out.tmp"
mv "$out.tmp" "$out"
)sh";
    script.close();
    chmod(path.c_str(), 0755);
    return path;
  }
  struct Probe {
    std::map<std::string, std::string> values;
    std::vector<std::string> descriptors;
  };
  static Probe Probed(const std::string& prober) {
    Probe probe;
    for (const std::string& line : Recorded(prober)) {
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      if (line.compare(0, eq, "fd") == 0)
        probe.descriptors.push_back(line.substr(eq + 1));
      else
        probe.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return probe;
  }
};

// A file, a socket and a pipe opened without close-on-exec, as the search
// sockets were: the started program holds none of them.
TEST_F(ProbedLaunch, NoDescriptorOfOursReachesTheProgram) {
  const std::string leakPath = dir_ + "/leaked-file";
  std::ofstream(leakPath) << "x";
  const int file = open(leakPath.c_str(), O_RDONLY);
  const int sock = socket(AF_UNIX, SOCK_DGRAM, 0);
  int pipeFds[2] = {-1, -1};
  ASSERT_GE(file, 3);
  ASSERT_GE(sock, 3);
  ASSERT_EQ(pipe(pipeFds), 0);
  auto target = [](int fd, const char* kind) {
    struct stat status {};
    fstat(fd, &status);
    return std::string(kind) + ":[" + std::to_string(status.st_ino) + "]";
  };
  const std::set<std::string> ours = {leakPath, target(sock, "socket"), target(pipeFds[0], "pipe")};

  const std::string prober = Prober("probe");
  ASSERT_TRUE(Started({prober}));
  const Probe probe = Probed(prober);
  close(file);
  close(sock);
  close(pipeFds[0]);
  close(pipeFds[1]);

  // The listing works: the prober's own output file is among them.
  EXPECT_TRUE(std::any_of(probe.descriptors.begin(), probe.descriptors.end(),
                          [&](const std::string& d) { return d == prober + ".out.tmp"; }));
  for (const std::string& d : probe.descriptors) EXPECT_EQ(ours.count(d), 0u) << d;
}

// Root on a user's behalf: which variables name the user, and whom the
// program runs as.  Root only (the ids cannot change otherwise).
TEST_F(ProbedLaunch, RootOnAUsersBehalfStartsItAsThatUser) {
  if (getuid() != 0) GTEST_SKIP() << "changing the started program's ids needs root";
  const passwd* nobody = getpwnam("nobody");
  if (!nobody || nobody->pw_uid == 0) GTEST_SKIP() << "no unprivileged user nobody";
  const uid_t userUid = nobody->pw_uid;
  const gid_t userGid = nobody->pw_gid;
  const std::string userHome = nobody->pw_dir;
  const std::string uid = std::to_string(userUid), gid = std::to_string(userGid);
  const std::string badUid = uid + "x";
  std::string unknown;
  for (uid_t u = 3999999999u; u > 3999990000u && unknown.empty(); --u)
    if (!getpwuid(u)) unknown = std::to_string(u);
  ASSERT_FALSE(unknown.empty());
  // The user's groups as the system defines them.
  std::vector<gid_t> groupList(256);
  int groupCount = static_cast<int>(groupList.size());
  ASSERT_GE(getgrouplist("nobody", userGid, groupList.data(), &groupCount), 0);
  std::set<std::string> userGroups;
  for (int i = 0; i < groupCount; ++i) userGroups.insert(std::to_string(groupList[i]));

  // The user's own runtime folder and bus, when the system has them.
  const std::string runtime = "/run/user/" + uid;
  const bool hasRuntime = std::filesystem::is_directory(runtime);
  const bool hasBus = hasRuntime && std::filesystem::is_socket(runtime + "/bus");
  // The prober, running as the user, writes beside itself.
  chmod(dir_.c_str(), 01777);

  enum class Runs { AsRoot, AsUser, Nothing };
  const struct {
    const char* sudoUid;  // nullptr: unset
    const char* sudoGid;
    const char* pkexecUid;
    Runs runs;
  } cases[] = {
      {nullptr, nullptr, nullptr, Runs::AsRoot},
      {uid.c_str(), gid.c_str(), nullptr, Runs::AsUser},
      {nullptr, nullptr, uid.c_str(), Runs::AsUser},
      {uid.c_str(), nullptr, nullptr, Runs::AsUser},
      {"0", "0", nullptr, Runs::AsRoot},
      {nullptr, nullptr, "0", Runs::AsRoot},
      {"", "", "", Runs::AsRoot},
      {unknown.c_str(), gid.c_str(), nullptr, Runs::Nothing},
      {nullptr, nullptr, unknown.c_str(), Runs::Nothing},
      {badUid.c_str(), gid.c_str(), nullptr, Runs::Nothing},
      {"-1", gid.c_str(), nullptr, Runs::Nothing},
      {uid.c_str(), "staff", nullptr, Runs::Nothing},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string label = std::string("SUDO_UID=") + (c.sudoUid ? c.sudoUid : "(unset)") +
                              " SUDO_GID=" + (c.sudoGid ? c.sudoGid : "(unset)") +
                              " PKEXEC_UID=" + (c.pkexecUid ? c.pkexecUid : "(unset)");
    SCOPED_TRACE(label);
    for (const auto& [name, value] :
         {std::pair{"SUDO_UID", c.sudoUid}, std::pair{"SUDO_GID", c.sudoGid}, std::pair{"PKEXEC_UID", c.pkexecUid}}) {
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
    // Root's session, as sudo may leave it.
    setenv("HOME", "/root", 1);
    setenv("USER", "root", 1);
    setenv("LOGNAME", "root", 1);
    setenv("XDG_RUNTIME_DIR", "/run/user/0", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/0/bus", 1);
    setenv("DISPLAY", ":77", 1);

    const std::string prober = Prober("probe" + std::to_string(n++));
    if (c.runs == Runs::Nothing) {
      EXPECT_FALSE(Started({prober}));
      EXPECT_FALSE(std::filesystem::exists(prober + ".out"));
      continue;
    }
    ASSERT_TRUE(Started({prober}));
    Probe probe = Probed(prober);
    auto& v = probe.values;
    EXPECT_EQ(v["DISPLAY"], ":77");
    if (c.runs == Runs::AsRoot) {
      EXPECT_EQ(v["uid"], "0");
      EXPECT_EQ(v["HOME"], "/root");
      EXPECT_EQ(v["XDG_RUNTIME_DIR"], "/run/user/0");
      continue;
    }
    EXPECT_EQ(v["uid"], uid);
    EXPECT_EQ(v["gid"], gid);
    std::istringstream words(v["groups"]);
    std::set<std::string> groups;
    for (std::string g; words >> g;) groups.insert(g);
    EXPECT_EQ(groups, userGroups) << v["groups"];
    EXPECT_EQ(v["HOME"], userHome);
    EXPECT_EQ(v["USER"], "nobody");
    EXPECT_EQ(v["LOGNAME"], "nobody");
    EXPECT_EQ(v["XDG_RUNTIME_DIR"], hasRuntime ? runtime : "(unset)");
    EXPECT_EQ(v["DBUS_SESSION_BUS_ADDRESS"], hasBus ? "unix:path=" + runtime + "/bus" : "(unset)");
    EXPECT_EQ(v["SUDO_UID"], "(unset)");
    EXPECT_EQ(v["SUDO_GID"], "(unset)");
    EXPECT_EQ(v["PKEXEC_UID"], "(unset)");
  }
}

}  // namespace
