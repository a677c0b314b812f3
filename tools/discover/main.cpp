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
#include "model/ui_text.h"
#include "platform/ipv4_address_table.h"
#include "platform/module_path.h"
#include "platform/port80.h"
#include "platform/trace.h"
#include "platform/wake_signal.h"

using namespace model;
using namespace camera;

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

// Ctrl+C and SIGTERM, taken by a thread of their own: the first stops the
// search (no new camera request; those under way end within their
// deadlines), the second abandons the requests under way at once.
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
  std::atomic<bool> cancel{false};
  std::atomic<bool> closing{false};
  platform::WakeSignal closingSignal;
  int first() const { return first_.load(); }

 private:
  void Run() {
    const timespec tick{0, 100 * 1000 * 1000};
    while (!done_) {
      const int signal = sigtimedwait(&set_, nullptr, &tick);
      if (signal <= 0) continue;
      if (first_.load() == 0) {
        first_ = signal;
        cancel = true;
      } else {
        closing = true;
        closingSignal.Raise();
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

int Run(const DiscoverOptions& o) {
  const UiLanguageIndex language = o.language ? *o.language : DetectUiLanguage();

  // The password first, before any thread starts.
  SecretBuffer password;
  if (o.password != PasswordSource::None) {
    std::string error;
    PasswordRead read = PasswordRead::Failed;
    if (o.password == PasswordSource::Prompt)
      read = PromptPassword("admin password: ", password, error);
    else if (o.password == PasswordSource::Stdin)
      read = ReadPasswordLine(STDIN_FILENO, password, error);
    else
      read = ReadPasswordFile(o.passwordFile, password, error);
    if (read == PasswordRead::Interrupted) return 130;
    if (read != PasswordRead::Ok) {
      Complain(error);
      return kExitNothingSearched;
    }
  }

  if (o.password != PasswordSource::None && password.text().empty())
    Complain("the password is empty: no firmware version is asked");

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
  facts.port80Helper = platform::Port80HelperPath();
  auto table = std::make_unique<DeviceTable>();
  std::vector<std::string> interfaceOfEntry(kMaxDevices);
  DiscoveryEnd end;
  {
    const auto nicOf = [&](unsigned index) -> const NetworkInterface* {
      for (const NetworkInterface& nic : all)
        if (nic.index == index) return &nic;
      return nullptr;
    };
    // The password goes only to a camera inside the subnet of the interface
    // its reply came in by (the window's check), or in a subnet the user named.
    std::vector<platform::Ipv4AddressRow> local;
    platform::GetIpv4AddressTable(local);
    std::vector<unsigned> searched;
    for (const NetworkInterface& nic : choice.chosen) searched.push_back(nic.index);
    const auto onLink = [&](unsigned ifIndex, in_addr sender) -> std::int32_t {
      if (SenderOnLink(local, searched, ifIndex, sender)) return kOnLink;
      if (IsThisHost(local, sender)) return kNotOnLink;
      for (const Subnet& subnet : o.allowedSubnets)
        if (platform::InSubnet(sender, subnet.address, subnet.prefixLength)) return kAllowedSubnet;
      return kNotOnLink;
    };
    for (size_t k = 0; k < choice.chosen.size(); ++k) {
      const NetworkInterface& nic = choice.chosen[k];
      platform::Trace("[NIC(%d)]%u:%s\n", static_cast<int>(k + 1), nic.index,
                      nic.addresses.empty() ? "" : Dotted(nic.addresses.front().address).c_str());
    }
    PosixDiscoveryIo io(SearchInterfaces(choice.chosen), onLink);
    std::vector<SocketFacts>& sockets = io.Facts();
    if (!io.AnySocket()) {
      Complain(std::string("no socket could be opened: ") + std::strerror(sockets[0].openError));
      return kExitNothingSearched;
    }
    if (io.ReceivePortRefused()) {
      facts.port80Nosuid = platform::WhyPort80Refused(facts.port80Helper) == platform::Port80Refusal::kNosuidMount;
      Complain(StatusForTerminal(Port80RefusedText(language, facts.port80Helper, facts.port80Nosuid)));
    }

    SearchHooks hooks;
    // The broadcast socket hears every interface: a reply that came in by one
    // that is not searched is left out.
    hooks.accept = [&](int socket, const Arrival& arrival) {
      if (socket > 0 || arrival.ifIndex == 0) return true;
      return std::any_of(choice.chosen.begin(), choice.chosen.end(),
                         [&](const NetworkInterface& nic) { return nic.index == arrival.ifIndex; });
    };
    hooks.seen = [&](const DatagramSeen& d) {
      const NetworkInterface* nic = nicOf(d.arrival.ifIndex);
      RecordDatagram(sockets, d, nic);
      if (d.verdict == DatagramVerdict::Stored && d.entry >= 0 && nic != nullptr)
        interfaceOfEntry[static_cast<size_t>(d.entry)] = nic->name;
    };
    hooks.stop = [&] { return stop.cancel.load(); };
    end = RunDiscovery(*table, io, hooks);
    io.CloseSockets();
    facts.sockets = sockets;
  }
  if (end.tableFull) WriteAll(stderr, StatusForTerminal(UiText(TXT_LIST_FULL, language)) + "\n");

  int count = 0;
  while (count < kMaxDevices && table->entries[count].inUse == 1) ++count;

  VersionResult versions;
  const bool askVersions = !password.text().empty() && !stop.cancel.load() && count > 0;
  if (askVersions) {
    ExchangeContext context;
    context.readPassword = [&password] { return std::string(password.text()); };
    context.report = [](const std::string&) {};
    context.closing = &stop.closing;
    context.closingSignal = stop.closingSignal.fd();
    context.language = language;
    CameraExchangeLimits limits;
    limits.connectTimeout = o.connectTimeout;
    limits.answerTimeout = o.answerTimeout;

    const bool terminal = isatty(STDERR_FILENO) == 1;
    ProgressLine progress(terminal);
    VersionRun run;
    run.jobs = o.jobs;
    run.exchange = RealExchange(context, limits, terminal);
    run.cancelled = [&stop] { return stop.cancel.load(); };
    run.reportsInOrder = [&progress](int, const std::vector<std::string>& reports) {
      for (const std::string& report : reports) {
        progress.Clear();
        WriteAll(stderr, report + "\n");
      }
    };
    run.progress = [&progress](int done, int total, std::chrono::milliseconds elapsed) {
      progress.Show(done, total, elapsed);
    };
    versions = RunVersionQueries(*table, count, run);
    progress.Clear();
  }
  password.Wipe();

  std::string status;
  if (versions.failed)
    status = UiText(TXT_VERSION_FAILED, language);
  else if (count > 0)
    status = FoundDevicesText(count, language);
  if (!status.empty()) WriteAll(stderr, StatusForTerminal(status) + "\n");

  const std::vector<CameraRow> rows = CameraRows(*table, interfaceOfEntry);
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
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);

  if (o.explain) {
    ExplainInput input;
    input.facts = &facts;
    input.camerasFound = count;
    input.tableFull = end.tableFull;
    input.versionsAsked = askVersions;
    input.passwordGiven = !password.text().empty();
    input.versions = versions;
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0) {
      input.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
      input.peakMemoryKiB = usage.ru_maxrss;
    }
    WriteAll(stderr, TerminalSafe(ExplainText(input), true));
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
