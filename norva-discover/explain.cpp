#include "discover/explain.h"

#include <cerrno>
#include <cstring>

#include "discover/discover_text.h"
#include "discovery/discovery_reply.h"

using namespace model;

using namespace discovery;

namespace discover {
namespace {

// The copy matters because strerror may reuse its buffer on the next call.
std::string ErrorText(int error) { return std::string(std::strerror(error)); }

// The text of one explanation, in one language.
class Words {
 public:
  explicit Words(UiLanguageIndex language) : language_(language) {}
  std::string operator()(DiscoverTextId id, std::initializer_list<std::string> values = {}) const {
    return DiscoverText(id, language_, values);
  }
  UiLanguageIndex language() const { return language_; }

  std::string Samples(const std::vector<std::string>& senders) const {
    if (senders.empty()) return {};
    std::string list;
    for (size_t i = 0; i < senders.size(); ++i) list += (i ? (*this)(DTX_LIST_SEPARATOR) : "") + senders[i];
    return (*this)(DTX_FROM, {list});
  }

  std::string SendLine(const SocketFacts& s) const {
    std::string line = (*this)(s.probesSent == 1 ? DTX_PROBE_SENT : DTX_PROBES_SENT, {std::to_string(s.probesSent)});
    if (s.broadcastsSent > 0)
      line += (*this)(s.broadcastsSent == 1 ? DTX_AND_BROADCAST_SENT : DTX_AND_BROADCASTS_SENT,
                      {std::to_string(s.broadcastsSent)});
    if (s.sendErrors > 0) line += (*this)(DTX_SENDS_FAILED, {std::to_string(s.sendErrors), ErrorText(s.lastSendError)});
    return line;
  }

 private:
  UiLanguageIndex language_;
};

// The datagrams a socket received besides the search's own probes.
int Answers(const SocketFacts& s) { return s.received - s.verdicts[static_cast<size_t>(DatagramVerdict::Probe)]; }

// Separates a missing privilege from other bind failures, such as a port already in use, which the
// port-80 remedy would not cure.
bool BindRefused(const SocketFacts& s) { return s.bindError == EACCES || s.bindError == EPERM; }

// What makes the port-80 helper bind: the capability, or a file system that
// honours the one it has.
std::string Port80Remedy(const SearchFacts& facts, const Words& words) {
  if (facts.port80Nosuid) return words(DTX_REMEDY_NOSUID, {facts.port80Helper});
  return words(DTX_REMEDY_CAPABILITY, {CapabilityCommand(facts.port80Helper)});
}

// What holds UDP port 80 when another socket had it first, in the window's
// words.
std::string HolderText(const SearchFacts& facts, const Words& words) {
  return words(DTX_HELD_BY, {Port80HolderText(words.language(), facts.port80Holder)});
}

// Sent by each interface's socket, the broadcast needs no default route.
bool BroadcastByInterfaces(const SearchFacts& facts) {
  return !facts.sockets.empty() && facts.sockets[0].sentByInterfaces;
}

// What a socket's set-up lacks, in one line each.
std::vector<std::string> SetupProblems(const SocketFacts& s, bool broadcast, const SearchFacts& facts,
                                       const Words& words) {
  std::vector<std::string> lines;
  if (s.openError) lines.push_back(words(DTX_NO_SOCKET_FOR, {ErrorText(s.openError)}));
  if (broadcast) return lines;
  if (s.tieError) lines.push_back(words(DTX_TIE_FAILED, {ErrorText(s.tieError)}));
  if (BindRefused(s))
    lines.push_back(words(DTX_BIND_REFUSED, {ErrorText(s.bindError), Port80Remedy(facts, words)}));
  else if (s.bindError == EADDRINUSE)
    lines.push_back(words(DTX_BIND_REFUSED, {ErrorText(s.bindError), HolderText(facts, words)}));
  else if (s.bindError)
    lines.push_back(words(DTX_BIND_FAILED, {ErrorText(s.bindError)}));
  if (s.joinError) lines.push_back(words(DTX_JOIN_FAILED, {kReplyGroupAddress, ErrorText(s.joinError)}));
  return lines;
}

// The label of a socket: the interface's name, or "broadcast".
std::string SocketLabel(const SocketFacts& s, bool broadcast, const Words& words) {
  return broadcast ? words(DTX_BROADCAST_LABEL) : s.label;
}

}  // namespace

std::string VerdictText(DatagramVerdict verdict, UiLanguageIndex language) {
  static const DiscoverTextId kVerdicts[kVerdictCount] = {
      DTX_VERDICT_STORED,     DTX_VERDICT_DUPLICATE, DTX_VERDICT_TOO_LONG,        DTX_VERDICT_EMPTY,
      DTX_VERDICT_PROBE,      DTX_VERDICT_MALFORMED, DTX_VERDICT_BAD_ADDRESS,     DTX_VERDICT_BAD_PREFIX,
      DTX_VERDICT_TABLE_FULL, DTX_VERDICT_CROWDED,   DTX_VERDICT_OTHER_INTERFACE,
  };
  const int v = static_cast<int>(verdict);
  if (v < 0 || v >= kVerdictCount) return "?";
  return DiscoverText(kVerdicts[v], language);
}

std::string ExplainText(const ExplainInput& input) {
  const SearchFacts& facts = *input.facts;
  const Words words(input.language);
  std::string out = words(DTX_EXPLAIN_HEADING) + "\n";
  bool silentSocket = false, broadcastFailed = false, refused = false, inUse = false, otherSubnet = false;
  for (size_t k = 0; k < facts.sockets.size(); ++k) {
    const SocketFacts& s = facts.sockets[k];
    const bool broadcast = k == 0;
    if (broadcast && s.sentByInterfaces) {
      out += "  " + words(DTX_BROADCAST_BY_INTERFACES, {kBroadcastAddress}) + "\n";
      continue;
    }
    out += "  " +
           (broadcast ? words(DTX_BROADCAST_SOCKET, {s.address})
                      : words(DTX_INTERFACE_SOCKET, {s.label, s.address, kProbeGroupAddress})) +
           "\n";
    out += "    " + words.SendLine(s) + "\n";
    if (!broadcast && !s.openError && !s.bindError)
      out +=
          "    " + words(DTX_PORT80_BOUND) + (s.joinError ? "" : words(DTX_GROUP_MEMBER, {kReplyGroupAddress})) + "\n";
    for (const std::string& line : SetupProblems(s, broadcast, facts, words)) out += "    " + line + "\n";
    out += "    " + words(DTX_DATAGRAMS_RECEIVED, {std::to_string(s.received)}) + "\n";
    for (int v = 0; v < kVerdictCount; ++v) {
      const int count = s.verdicts[static_cast<size_t>(v)];
      if (count == 0) continue;
      out += "      " +
             words(DTX_VERDICT_COUNT, {VerdictText(static_cast<DatagramVerdict>(v), input.language),
                                       std::to_string(count) + words.Samples(s.samples[static_cast<size_t>(v)])}) +
             "\n";
    }
    if (s.otherSubnet > 0) {
      out += "      " +
             words(DTX_OTHER_SUBNET_COUNT, {std::to_string(s.otherSubnet) + words.Samples(s.otherSubnetSamples)}) +
             "\n";
      otherSubnet = true;
    }
    // A socket that broadcasts from port 80 hears its own probes: they are
    // no answer.
    if (s.probesSent > 0 && Answers(s) == 0) silentSocket = true;
    if (broadcast && (s.sendErrors > 0 || s.openError)) broadcastFailed = true;
    if (BindRefused(s)) refused = true;
    if (!broadcast && s.bindError == EADDRINUSE) inUse = true;
  }
  out += "  " + words(DTX_CAMERAS_LISTED, {std::to_string(input.camerasFound)}) +
         (input.tableFull ? words(DTX_LIST_IS_FULL) : "") + "\n";
  if (input.versionsAsked) {
    const camera::VersionResult& v = input.versions;
    out += "  " +
           words(v.asked == 1 ? DTX_QUERIES_ONE : DTX_QUERIES_MANY,
                 {std::to_string(v.asked), std::to_string(v.failures), std::to_string(v.unverified),
                  std::to_string(v.elapsed.count())}) +
           "\n";
  } else {
    const DiscoverTextId why = !input.passwordGiven      ? DTX_NONE_NO_PASSWORD
                               : input.camerasFound == 0 ? DTX_NONE_NO_CAMERA
                                                         : DTX_NONE_STOPPED;
    out += "  " + words(DTX_QUERIES_NONE, {words(why)}) + "\n";
  }
  // A camera's texts keep to their line: no line feed or tab of theirs.
  const auto shown = [](const std::string& bytes) { return TerminalSafe(WindowText(bytes), false); };
  std::string without;
  for (const CameraRow& row : input.rows) {
    if (!row.status || *row.status == VersionStatus::Read) continue;
    without += "    " +
               words(DTX_WITHOUT_VERSION_LINE, {shown(row.cells[0]), shown(row.cells[1]), shown(row.cells[2]),
                                                VersionStatusReasonText(*row.status, input.language)}) +
               "\n";
  }
  if (!without.empty()) out += "  " + words(DTX_WITHOUT_VERSION_HEADING) + "\n" + without;

  if (input.cpuMs >= 0)
    out += "  " + words(DTX_THIS_RUN, {std::to_string(input.cpuMs), std::to_string(input.peakMemoryKiB)}) + "\n";

  out += words(DTX_CAUSES_HEADING) + "\n";
  if ((!facts.defaultRoute && !BroadcastByInterfaces(facts)) || broadcastFailed)
    out += "  - " + words(DTX_CAUSE_NO_ROUTE, {facts.defaultRoute ? "" : words(DTX_CAUSE_NO_ROUTE_NONE)}) + "\n";
  if (refused) out += "  - " + words(DTX_CAUSE_PORT80, {kReplyGroupAddress, Port80Remedy(facts, words)}) + "\n";
  if (inUse) out += "  - " + words(DTX_CAUSE_PORT80_IN_USE, {kReplyGroupAddress, HolderText(facts, words)}) + "\n";
  if (silentSocket) out += "  - " + words(DTX_CAUSE_SILENT, {kReplyGroupAddress}) + "\n";
  if (otherSubnet) out += "  - " + words(DTX_CAUSE_OTHER_SUBNET) + "\n";
  out += "  - " + words(DTX_CAUSE_GENERAL, {kReplyGroupAddress}) + "\n";
  return out;
}

std::string ShortExplainText(const SearchFacts& facts, UiLanguageIndex language) {
  const Words words(language);
  std::string out = words(DTX_NO_CAMERA_FOUND) + "\n";
  for (size_t k = 0; k < facts.sockets.size(); ++k) {
    const SocketFacts& s = facts.sockets[k];
    if (k == 0 && s.sentByInterfaces) continue;
    const std::string label = k == 0 ? SocketLabel(s, true, words) : s.label + " (" + s.address + ")";
    std::string received =
        words(s.received == 1 ? DTX_DATAGRAM_RECEIVED : DTX_DATAGRAMS_RECEIVED_SHORT, {std::to_string(s.received)});
    const int rejected = s.received - s.verdicts[static_cast<size_t>(DatagramVerdict::Stored)] -
                         s.verdicts[static_cast<size_t>(DatagramVerdict::Probe)];
    if (rejected > 0) received += words(DTX_NOT_TAKEN, {std::to_string(rejected)});
    out += "  " + words(DTX_SHORT_SOCKET_LINE, {label, words.SendLine(s), received}) + "\n";
    for (const std::string& line : SetupProblems(s, k == 0, facts, words)) out += "    " + line + "\n";
  }
  if (!facts.defaultRoute && !BroadcastByInterfaces(facts)) out += "  " + words(DTX_SHORT_NO_ROUTE) + "\n";
  out += "  " + words(DTX_EXPLAIN_HINT) + "\n";
  return out;
}

}  // namespace discover
