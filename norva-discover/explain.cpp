#include "discover/explain.h"

#include <cerrno>
#include <cstring>

#include "discovery/discovery_reply.h"

using namespace model;

using namespace discovery;

namespace discover {
namespace {

std::string ErrorText(int error) { return std::string(std::strerror(error)); }

std::string Samples(const std::vector<std::string>& senders) {
  if (senders.empty()) return {};
  std::string text = " (from ";
  for (size_t i = 0; i < senders.size(); ++i) text += (i ? ", " : "") + senders[i];
  return text + ")";
}

std::string SendLine(const SocketFacts& s) {
  std::string line = std::to_string(s.probesSent) + " probe" + (s.probesSent == 1 ? "" : "s") + " sent";
  if (s.broadcastsSent > 0)
    line += " and " + std::to_string(s.broadcastsSent) + " broadcast" + (s.broadcastsSent == 1 ? "" : "s");
  if (s.sendErrors > 0) line += ", " + std::to_string(s.sendErrors) + " failed: " + ErrorText(s.lastSendError);
  return line;
}

bool BindRefused(const SocketFacts& s) { return s.bindError == EACCES || s.bindError == EPERM; }

// What makes the port-80 helper bind: the capability, or a file system that
// honours the one it has.
std::string Port80Remedy(const SearchFacts& facts) {
  if (facts.port80Nosuid)
    return "the helper " + facts.port80Helper +
           " has the capability, but its file system is mounted nosuid, which ignores it";
  return "run as root or grant the capability: " + CapabilityCommand(facts.port80Helper);
}

// What holds UDP port 80 when another socket had it first.
std::string HolderText(const SearchFacts& facts) {
  const platform::Port80Holder& holder = facts.port80Holder;
  if (!holder.found) return "held by a program this user cannot see (sudo ss -ulpn 'sport = :80' names it)";
  if (holder.pid == 0) return "held by a program of the user " + holder.user;
  return "held by " + holder.program + " (process " + std::to_string(holder.pid) + ") of the user " + holder.user;
}

// What a socket's set-up lacks, in one line each.
std::vector<std::string> SetupProblems(const SocketFacts& s, bool broadcast, const SearchFacts& facts) {
  std::vector<std::string> lines;
  if (s.openError) lines.push_back("no socket: " + ErrorText(s.openError));
  if (broadcast) return lines;
  if (s.tieError) lines.push_back("could not tie the socket to the interface: " + ErrorText(s.tieError));
  if (BindRefused(s))
    lines.push_back("UDP port 80 could not be bound (" + ErrorText(s.bindError) + "): " + Port80Remedy(facts));
  else if (s.bindError == EADDRINUSE)
    lines.push_back("UDP port 80 could not be bound (" + ErrorText(s.bindError) + "): " + HolderText(facts));
  else if (s.bindError)
    lines.push_back("UDP port 80 could not be bound: " + ErrorText(s.bindError));
  if (s.joinError)
    lines.push_back(std::string("could not join the reply group ") + kReplyGroupAddress + ": " +
                    ErrorText(s.joinError));
  return lines;
}

}  // namespace

std::string ExplainText(const ExplainInput& input) {
  const SearchFacts& facts = *input.facts;
  std::string out = "Search explained:\n";
  bool silentSocket = false, broadcastFailed = false, refused = false, inUse = false, otherSubnet = false;
  for (size_t k = 0; k < facts.sockets.size(); ++k) {
    const SocketFacts& s = facts.sockets[k];
    const bool broadcast = k == 0;
    if (broadcast && s.sentByInterfaces) {
      out += std::string("  broadcast to ") + kBroadcastAddress + ":80: sent by each interface's socket, out of its "
             "interface\n";
      continue;
    }
    out += broadcast ? "  broadcast socket (" + s.address + ")\n"
                     : "  interface " + s.label + " (" + s.address + "), multicast to " + kProbeGroupAddress + ":80\n";
    out += "    " + SendLine(s) + "\n";
    if (!broadcast && !s.openError && !s.bindError)
      out += "    UDP port 80: bound" +
             std::string(s.joinError ? "" : std::string(", member of ") + kReplyGroupAddress) + "\n";
    for (const std::string& line : SetupProblems(s, broadcast, facts)) out += "    " + line + "\n";
    out += "    datagrams received: " + std::to_string(s.received) + "\n";
    for (int v = 0; v < kVerdictCount; ++v) {
      const int count = s.verdicts[static_cast<size_t>(v)];
      if (count == 0) continue;
      out += "      " + std::string(VerdictDescription(static_cast<DatagramVerdict>(v))) + ": " +
             std::to_string(count) + Samples(s.samples[static_cast<size_t>(v)]) + "\n";
    }
    if (s.otherSubnet > 0) {
      out += "      listed, but from another subnet than the interface's: " + std::to_string(s.otherSubnet) +
             Samples(s.otherSubnetSamples) + "\n";
      otherSubnet = true;
    }
    if (s.probesSent > 0 && s.received == 0) silentSocket = true;
    if (broadcast && (s.sendErrors > 0 || s.openError)) broadcastFailed = true;
    if (BindRefused(s)) refused = true;
    if (!broadcast && s.bindError == EADDRINUSE) inUse = true;
  }
  out +=
      "  cameras listed: " + std::to_string(input.camerasFound) + (input.tableFull ? " (the list is full)" : "") + "\n";
  if (input.versionsAsked) {
    const camera::VersionResult& v = input.versions;
    out += "  version queries: " + std::to_string(v.asked) + " camera" + (v.asked == 1 ? "" : "s") + " asked, " +
           std::to_string(v.failures) + " without a version, " + std::to_string(v.unverified) +
           " not connected to (the reply came from another address than it names, or from outside the subnet of "
           "the interface it came in by), " +
           std::to_string(v.elapsed.count()) + " ms\n";
  } else {
    out += std::string("  version queries: none (") +
           (!input.passwordGiven ? "no password" : input.camerasFound == 0 ? "no camera found" : "the search was stopped") +
           ")\n";
  }

  if (input.cpuMs >= 0)
    out += "  this run: " + std::to_string(input.cpuMs) + " ms of processor time, peak memory " +
           std::to_string(input.peakMemoryKiB) + " KiB\n";

  out += "Usual causes of a missing camera:\n";
  // Sent by each interface's socket, the broadcast needs no default route.
  const bool byInterfaces = !facts.sockets.empty() && facts.sockets[0].sentByInterfaces;
  if ((!facts.defaultRoute && !byInterfaces) || broadcastFailed)
    out += "  - no IPv4 default route" + std::string(facts.defaultRoute ? "" : " (there is none)") +
           ": the limited broadcast 255.255.255.255 cannot leave; cameras that only answer it are missed\n";
  if (refused)
    out += "  - UDP port 80 could not be bound: the replies to port 80 and to the group " +
           std::string(kReplyGroupAddress) + " are missed; " + Port80Remedy(facts) + "\n";
  if (inUse)
    out += "  - UDP port 80 is in use by another program: the replies to port 80 and to the group " +
           std::string(kReplyGroupAddress) + " go to it; " + HolderText(facts) + "\n";
  if (silentSocket)
    out += std::string(
               "  - nothing came back on a socket whose probes went out: a firewall dropping UDP to port 80, "
               "to the broadcast socket's port, or to the group ") +
           kReplyGroupAddress + ", or no camera on that link\n";
  if (otherSubnet)
    out +=
        "  - a camera answered from another subnet than the interface's: it is listed, but it is not asked for "
        "its version, so that the password stays on the link (--allow-subnet names a subnet to ask)\n";
  out += std::string("  - in general: a firewall on this host or the LAN dropping UDP to port 80 or to the group ") +
         kReplyGroupAddress + "; a camera on another link than the interfaces searched; a camera that is off\n";
  return out;
}

std::string ShortExplainText(const SearchFacts& facts) {
  std::string out = "norva-discover: no camera found.\n";
  for (size_t k = 0; k < facts.sockets.size(); ++k) {
    const SocketFacts& s = facts.sockets[k];
    if (k == 0 && s.sentByInterfaces) continue;
    out += "  " + (k == 0 ? std::string("broadcast") : s.label + " (" + s.address + ")") + ": " + SendLine(s) + ", " +
           std::to_string(s.received) + " datagram" + (s.received == 1 ? "" : "s") + " received";
    const int rejected = s.received - s.verdicts[static_cast<size_t>(DatagramVerdict::Stored)] -
                         s.verdicts[static_cast<size_t>(DatagramVerdict::Probe)];
    if (rejected > 0) out += ", " + std::to_string(rejected) + " not taken";
    out += "\n";
    for (const std::string& line : SetupProblems(s, k == 0, facts)) out += "    " + line + "\n";
  }
  const bool byInterfaces = !facts.sockets.empty() && facts.sockets[0].sentByInterfaces;
  if (!facts.defaultRoute && !byInterfaces) out += "  no IPv4 default route: the limited broadcast cannot leave\n";
  out += "  norva-discover --explain tells more.\n";
  return out;
}

}  // namespace discover
