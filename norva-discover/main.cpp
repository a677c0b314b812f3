// norva-discover: the utility's search for terminals, scripts and headless
// machines.  The window's probe, bursts, end timer, reply grammar, table
// rules and version queries, on every interface that is up; the list on
// standard output as the window's CTRL+C text, as JSON or as a table.
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_exchange.h"
#include "camera/version_collection.h"
#include "discover/explain.h"
#include "discover/interfaces.h"
#include "discover/options.h"
#include "discover/output.h"
#include "discover/password_source.h"
#include "discover/search.h"
#include "discovery/search_plan.h"
#include "model/ui_text.h"
#include "platform/ipv4_address_table.h"
#include "platform/module_path.h"
#include "platform/port80.h"
#include "platform/stop_token.h"
#include "platform/trace.h"

using namespace model;
using namespace camera;
using namespace discovery;

namespace {

using namespace discover;

void WriteAll(FILE* stream, const std::string& text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
}

void Complain(const std::string& message) { WriteAll(stderr, "norva-discover: " + message + "\n"); }

// A window text for the terminal: its line break (a CR in the window's
// table) becomes a line feed.
std::string StatusForTerminal(std::string text) {
  std::replace(text.begin(), text.end(), '\r', '\n');
  return TerminalSafe(text, true);
}

// Ctrl+C and SIGTERM, taken by a thread of their own: the first cancels the
// search (no new camera request; those under way end within their
// deadlines), the second closes it (the requests under way are abandoned at
// once).
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    thread_ = std::thread([this] { Run(); });
  }
  ~StopSignals() {
    done_ = true;
    thread_.join();
  }
  platform::StopToken token;
  int first() const { return first_.load(); }

 private:
  void Run() {
    const timespec tick{0, 100 * 1000 * 1000};
    while (!done_) {
      const int signal = sigtimedwait(&set_, nullptr, &tick);
      if (signal <= 0) continue;
      if (first_.load() == 0) {
        first_ = signal;
        token.RequestCancel();
      } else {
        token.BeginClosing();
      }
    }
  }
  sigset_t set_{};
  std::atomic<bool> done_{false};
  std::atomic<int> first_{0};
  std::thread thread_;
};

// The progress line on a terminal, and the reports that interrupt it.
class ProgressLine {
 public:
  explicit ProgressLine(bool terminal) : terminal_(terminal) {}
  void Show(int done, int total, std::chrono::milliseconds elapsed) {
    if (!terminal_) return;
    char line[128];
    std::snprintf(line, sizeof line, "\rversions: %d of %d cameras, %.1f s\033[K", done, total,
                  static_cast<double>(elapsed.count()) / 1000.0);
    WriteAll(stderr, line);
    shown_ = true;
  }
  void Clear() {
    if (shown_) WriteAll(stderr, "\r\033[K");
    shown_ = false;
  }

 private:
  bool terminal_;
  bool shown_ = false;
};

// The password from where the options say; false (with the exit status)
// when it could not be read.
bool ReadPassword(const DiscoverOptions& o, SecretBuffer& password, int& exitStatus) {
  if (o.password == PasswordSource::None) return true;
  std::string error;
  PasswordRead read = PasswordRead::Failed;
  if (o.password == PasswordSource::Prompt)
    read = PromptPassword("admin password: ", password, error);
  else if (o.password == PasswordSource::Stdin)
    read = ReadPasswordLine(STDIN_FILENO, password, error);
  else
    read = ReadPasswordFile(o.passwordFile, password, error);
  if (read == PasswordRead::Interrupted) {
    exitStatus = 130;
    return false;
  }
  if (read != PasswordRead::Ok) {
    Complain(error);
    exitStatus = kExitNothingSearched;
    return false;
  }
  if (password.text().empty()) Complain("the password is empty: no firmware version is asked");
  return true;
}

// The search plan of the chosen interfaces: the password goes only to a
// camera inside the subnet of the interface its reply came in by (the
// window's rule), or inside a subnet the user named.
SearchPlan DiscoverPlan(const DiscoverOptions& o, const std::vector<NetworkInterface>& chosen,
                        const SecretBuffer& password, const platform::StopToken& stop) {
  SearchPlan plan;
  plan.interfaces = SearchInterfaces(chosen);
  platform::GetIpv4AddressTable(plan.localAddresses);
  plan.allowedSubnets = o.allowedSubnets;
  plan.onlySearchedInterfaces = true;
  plan.broadcastByInterface = true;
  plan.readPassword = [&password] { return std::string(password.text()); };
  plan.stop = &stop;
  CameraExchangeLimits limits;
  limits.connectTimeout = o.connectTimeout;
  limits.answerTimeout = o.answerTimeout;
  plan.conversation = HttpConversation(limits);
  for (size_t k = 0; k < chosen.size(); ++k) {
    const NetworkInterface& nic = chosen[k];
    platform::Trace("[NIC(%d)]%u:%s\n", static_cast<int>(k + 1), nic.index,
                    nic.addresses.empty() ? "" : Dotted(nic.addresses.front().address).c_str());
  }
  return plan;
}

// What the discovery found besides the table.
struct Discovery {
  bool searched = false;  // false: no socket could be opened
  DiscoveryEnd end;
  std::vector<std::string> interfaceOfEntry = std::vector<std::string>(kMaxDevices);
};

// The discovery on the plan's sockets, each datagram recorded in `facts`.
Discovery DiscoverCameras(const SearchPlan& plan, const std::vector<NetworkInterface>& all, UiLanguageIndex language,
                          DeviceTable& table, SearchFacts& facts) {
  Discovery found;
  const std::unique_ptr<PosixDiscoveryIo> opened = OpenSearchSockets(plan);
  PosixDiscoveryIo& io = *opened;
  std::vector<SocketFacts>& sockets = io.Facts();
  if (!io.AnySocket()) {
    Complain(std::string("no socket could be opened: ") + std::strerror(sockets[0].openError));
    return found;
  }
  found.searched = true;
  if (io.ReceivePortRefused()) {
    facts.port80Nosuid = platform::WhyPort80Refused(facts.port80Helper) == platform::Port80Refusal::kNosuidMount;
    Complain(StatusForTerminal(Port80RefusedText(language, facts.port80Helper, facts.port80Nosuid)));
  } else if (io.ReceivePortInUse()) {
    facts.port80Holder = platform::FindPort80Holder();
    Complain(StatusForTerminal(Port80InUseText(language, facts.port80Holder)));
  }
  const auto nicOf = [&](unsigned index) -> const NetworkInterface* {
    for (const NetworkInterface& nic : all)
      if (nic.index == index) return &nic;
    return nullptr;
  };
  SearchHooks hooks;
  hooks.seen = [&](const DatagramSeen& d) {
    const NetworkInterface* nic = nicOf(d.arrival.ifIndex);
    RecordDatagram(sockets, d, nic);
    if (d.verdict == DatagramVerdict::Stored && d.entry >= 0 && nic != nullptr)
      found.interfaceOfEntry[static_cast<size_t>(d.entry)] = nic->name;
  };
  found.end = Discover(plan, io, table, hooks);
  io.CloseSockets();
  facts.sockets = sockets;
  return found;
}

// The versions of the first `count` cameras, with --jobs workers; each
// camera's failed connections on standard error in list order, and a
// progress line while they run on a terminal.
VersionResult AskCameraVersions(const SearchPlan& plan, const DiscoverOptions& o, UiLanguageIndex language,
                                DeviceTable& table, int count) {
  const bool terminal = isatty(STDERR_FILENO) == 1;
  ProgressLine progress(terminal);
  ParallelQueries run;
  run.jobs = o.jobs;
  run.reportsInOrder = [&](int, const std::vector<ConnectionReport>& reports) {
    for (const ConnectionReport& report : reports) {
      progress.Clear();
      WriteAll(stderr, ReportOutput(report, language, terminal) + "\n");
    }
  };
  run.progress = [&progress](int done, int total, std::chrono::milliseconds elapsed) {
    progress.Show(done, total, elapsed);
  };
  const VersionResult versions = QueryVersionsInParallel(table, count, PlanVersionQuery(plan), run);
  progress.Clear();
  return versions;
}

// The list on standard output in the form asked for; false when it could
// not be written.
bool WriteList(const DiscoverOptions& o, UiLanguageIndex language, const std::vector<CameraRow>& rows) {
  std::string text;
  switch (o.output) {
    case OutputForm::Csv:
      text = CsvOutput(rows, language, isatty(STDOUT_FILENO) == 1);
      break;
    case OutputForm::Json:
      text = JsonOutput(rows);
      break;
    case OutputForm::Table:
      text = TableOutput(rows, language);
      break;
  }
  WriteAll(stdout, text);
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

void WriteExplanation(ExplainInput input) {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) {
    input.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
    input.peakMemoryKiB = usage.ru_maxrss;
  }
  WriteAll(stderr, TerminalSafe(ExplainText(input), true));
}

int Run(const DiscoverOptions& o) {
  const UiLanguageIndex language = o.language ? *o.language : DetectUiLanguage();

  // The password first, before any thread starts.
  SecretBuffer password;
  if (int exitStatus = 0; !ReadPassword(o, password, exitStatus)) return exitStatus;

  signal(SIGPIPE, SIG_IGN);
  StopSignals stop;

  const std::vector<NetworkInterface> all = ReadNetworkInterfaces();
  const InterfaceChoice choice = ChooseInterfaces(all, o.interfaces);
  if (!choice.error.empty()) {
    Complain(choice.error);
    return kExitNothingSearched;
  }

  SearchFacts facts;
  facts.defaultRoute = HasDefaultRoute();
  facts.port80Helper = platform::Port80HelperPath(platform::GetModuleFileName());
  const SearchPlan plan = DiscoverPlan(o, choice.chosen, password, stop.token);
  auto table = std::make_unique<DeviceTable>();
  const Discovery found = DiscoverCameras(plan, all, language, *table, facts);
  if (!found.searched) return kExitNothingSearched;
  if (found.end.tableFull) WriteAll(stderr, StatusForTerminal(UiText(TXT_LIST_FULL, language)) + "\n");

  int count = 0;
  while (count < kMaxDevices && table->entries[count].inUse == 1) ++count;

  VersionResult versions;
  const bool askVersions = !password.text().empty() && !stop.token.CancelRequested() && count > 0;
  if (askVersions) versions = AskCameraVersions(plan, o, language, *table, count);
  const bool passwordGiven = !password.text().empty();
  password.Wipe();

  std::string status;
  if (versions.failed)
    status = UiText(TXT_VERSION_FAILED, language);
  else if (count > 0)
    status = FoundDevicesText(count, language);
  if (!status.empty()) WriteAll(stderr, StatusForTerminal(status) + "\n");

  const bool written = WriteList(o, language, CameraRows(*table, found.interfaceOfEntry));

  if (o.explain) {
    ExplainInput input;
    input.facts = &facts;
    input.camerasFound = count;
    input.tableFull = found.end.tableFull;
    input.versionsAsked = askVersions;
    input.passwordGiven = passwordGiven;
    input.versions = versions;
    WriteExplanation(input);
  } else if (count == 0) {
    WriteAll(stderr, TerminalSafe(ShortExplainText(facts), true));
  }

  if (stop.first() != 0) return 128 + stop.first();
  if (!written) {
    Complain(std::string("cannot write the list: ") + std::strerror(errno));
    return kExitNothingSearched;
  }
  return kExitSearched;
}

}  // namespace

int main(int argc, char** argv) {
  // No privilege: the helper binds port 80.  A copy given one by hand drops
  // it before anything else runs.
  if (platform::DropStartPrivileges()) WriteAll(stderr, platform::DroppedPrivilegesLine("norva-discover"));
  // The password lives in this process: no core dump and no debugger of the
  // same user may read it.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const ParsedOptions parsed = ParseDiscoverOptions(argc, argv);
  if (!parsed.error.empty()) {
    Complain(parsed.error + " (norva-discover --help tells more)");
    return kExitUsage;
  }
  if (parsed.options.help) {
    WriteAll(stdout, HelpText());
    return 0;
  }
  if (parsed.options.version) {
    WriteAll(stdout, VersionText());
    return 0;
  }
  return Run(parsed.options);
}
