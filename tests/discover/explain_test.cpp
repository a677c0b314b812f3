// The explanation of a search: the facts it names and the causes they point
// to.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "discover/explain.h"

using namespace model;
using namespace discovery;

namespace {

using namespace discover;

// A search with nothing wrong and nothing heard: each socket sent three probes and received no
// datagram. The tests change single fields of it and rely on the order, sockets[0] being the
// broadcast socket and sockets[1] the interface norva0.
SearchFacts Facts() {
  SearchFacts facts;
  facts.port80Helper = "/opt/norva/libexec/norva-search/norva-bind80";
  SocketFacts broadcast;
  broadcast.label = "broadcast";
  broadcast.address = "255.255.255.255:80 from port 40000";
  broadcast.probesSent = 3;
  SocketFacts nic;
  nic.label = "norva0";
  nic.address = "10.77.0.1/16";
  nic.probesSent = 3;
  facts.sockets = {broadcast, nic};
  return facts;
}

// Adds n to the socket's total and to the verdict's own count, so the two stay in step. The
// senders are replaced, not appended, and their number need not equal n: four duplicates below
// come from two addresses.
void Count(SocketFacts& s, DatagramVerdict v, int n, std::vector<std::string> senders) {
  s.received += n;
  s.verdicts[static_cast<size_t>(v)] += n;
  s.samples[static_cast<size_t>(v)] = std::move(senders);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One socket gets every verdict while the other hears nothing, so a single text shows both the
// reasons and the silent-socket remark.
TEST(Explain, NamesEachReasonWithItsSenders) {
  SearchFacts facts = Facts();
  SocketFacts& nic = facts.sockets[1];
  Count(nic, DatagramVerdict::Stored, 2, {"10.77.3.1", "10.77.3.4"});
  Count(nic, DatagramVerdict::TooLong, 1, {"10.77.3.3"});
  Count(nic, DatagramVerdict::Malformed, 1, {"10.77.3.2"});
  Count(nic, DatagramVerdict::BadAddress, 1, {"10.77.3.7"});
  Count(nic, DatagramVerdict::BadPrefix, 1, {"10.77.3.5"});
  Count(nic, DatagramVerdict::Duplicate, 4, {"10.77.3.4", "10.77.3.6"});
  // Set directly and not through Count: a reply from another subnet is a remark about a datagram
  // already counted, so it must not raise the total.
  nic.otherSubnet = 1;
  nic.otherSubnetSamples = {"192.168.7.7"};
  ExplainInput input;
  input.facts = &facts;
  input.camerasFound = 2;
  const std::string text = ExplainText(input);
  EXPECT_TRUE(Has(text, "interface norva0 (10.77.0.1/16)")) << text;
  // The line feed right after "sent" proves that no failure count follows; a send error would
  // continue the line with a comma.
  EXPECT_TRUE(Has(text, "3 probes sent\n"));
  EXPECT_TRUE(Has(text, "UDP port 80: bound, member of 239.0.255.254"));
  // The sum of the Count calls: 2 stored + 1 too long + 1 malformed + 1 bad address + 1 bad prefix
  // + 4 duplicates = 10.
  EXPECT_TRUE(Has(text, "datagrams received: 10\n"));
  EXPECT_TRUE(Has(text, "rejected, too long (over 1024 bytes): 1 (from 10.77.3.3)"));
  EXPECT_TRUE(Has(text, "rejected, malformed (not system.id=MODEL(ADDRESS/PREFIX)&200 OK CR LF): 1 (from 10.77.3.2)"));
  EXPECT_TRUE(Has(text, "rejected, bad address field (16 bytes or more): 1 (from 10.77.3.7)"));
  EXPECT_TRUE(Has(text, "rejected, bad prefix length (not 0 to 32): 1 (from 10.77.3.5)"));
  EXPECT_TRUE(Has(text, "duplicate (an address already listed): 4 (from 10.77.3.4, 10.77.3.6)"));
  EXPECT_TRUE(Has(text, "listed, but from another subnet than the interface's: 1 (from 192.168.7.7)"));
  EXPECT_TRUE(Has(text, "broadcast socket (255.255.255.255:80 from port 40000)"));
  EXPECT_TRUE(Has(text, "nothing came back on a socket whose probes went out")) << "the broadcast socket heard nothing";
  EXPECT_TRUE(Has(text, "version queries: none (no password)"));
  // The advice to grant the capability belongs to a failed bind, and no bind error is set here.
  EXPECT_FALSE(Has(text, "setcap"));
  EXPECT_FALSE(Has(text, "no IPv4 default route"));
}

// Each failure sits in a field of its own, so the set-up can fail in several ways at once and the
// text must name them all.
TEST(Explain, NamesTheFailuresOfTheSetUp) {
  SearchFacts facts = Facts();
  facts.defaultRoute = false;
  // The broadcast socket now has 0 probes sent and 3 failed; the error number appears in the text
  // as its system message, "Network is unreachable".
  facts.sockets[0].probesSent = 0;
  facts.sockets[0].sendErrors = 3;
  facts.sockets[0].lastSendError = ENETUNREACH;
  // EACCES on the bind is what brings the setcap command, whose path is the port80Helper value
  // from Facts().
  facts.sockets[1].bindError = EACCES;
  facts.sockets[1].joinError = ENODEV;
  ExplainInput input;
  input.facts = &facts;
  input.versionsAsked = true;
  input.versions.asked = 4;
  input.versions.failures = 1;
  input.versions.unverified = 1;
  input.versions.elapsed = std::chrono::milliseconds(117);
  input.cpuMs = 42;
  input.peakMemoryKiB = 9000;
  const std::string text = ExplainText(input);
  EXPECT_TRUE(Has(text, "0 probes sent, 3 failed: Network is unreachable")) << text;
  EXPECT_TRUE(Has(text,
                  "UDP port 80 could not be bound (Permission denied): run as root or grant the capability: "
                  "sudo setcap cap_net_bind_service=ep /opt/norva/libexec/norva-search/norva-bind80"));
  EXPECT_TRUE(Has(text, "could not join the reply group 239.0.255.254: No such device"));
  // The bound and the failed wording exclude each other, so the success line must be gone once the
  // bind has failed.
  EXPECT_FALSE(Has(text, "UDP port 80: bound"));
  EXPECT_TRUE(Has(text, "no IPv4 default route (there is none): the limited broadcast 255.255.255.255 cannot leave"));
  EXPECT_TRUE(Has(text, "version queries: 4 cameras asked, 1 without a version, 1 not connected to"));
  EXPECT_TRUE(Has(text, "this run: 42 ms of processor time, peak memory 9000 KiB"));

  // The short form takes the facts alone, without version queries or run costs. It folds each
  // socket into one line, keeps the causes and their remedy, and points to --explain for the rest.
  const std::string brief = ShortExplainText(facts);
  EXPECT_TRUE(Has(brief, "no camera found"));
  EXPECT_TRUE(Has(brief, "broadcast: 0 probes sent, 3 failed: Network is unreachable, 0 datagrams received"));
  EXPECT_TRUE(Has(brief, "norva0 (10.77.0.1/16): 3 probes sent, 0 datagrams received"));
  EXPECT_TRUE(Has(brief, "sudo setcap cap_net_bind_service=ep /opt/norva/libexec/norva-search/norva-bind80"));
  EXPECT_TRUE(Has(brief, "no IPv4 default route"));
  EXPECT_TRUE(Has(brief, "--explain"));
}

// Why no version was asked: no password, or no camera to ask.
TEST(Explain, SaysWhyNoVersionWasAsked) {
  SearchFacts facts = Facts();
  // The first row has neither a password nor a camera and expects the password as the reason,
  // which fixes the order of the two checks: the missing camera is named only when a password was
  // given.
  const struct {
    bool passwordGiven;
    int camerasFound;
    const char* says;
  } cases[] = {
      {false, 0, "version queries: none (no password)"},
      {false, 3, "version queries: none (no password)"},
      {true, 0, "version queries: none (no camera found)"},
  };
  for (const auto& c : cases) {
    ExplainInput input;
    input.facts = &facts;
    input.passwordGiven = c.passwordGiven;
    input.camerasFound = c.camerasFound;
    EXPECT_TRUE(Has(ExplainText(input), c.says)) << c.says;
  }
}

// Each camera without a version, in list order, with its reason; a
// camera's text keeps to its line.
TEST(Explain, NamesEachCameraWithoutAVersion) {
  SearchFacts facts = Facts();
  ExplainInput input;
  input.facts = &facts;
  input.versionsAsked = true;
  input.passwordGiven = true;
  const auto row = [](const char* no, const std::string& model, const char* address,
                      std::optional<VersionStatus> status) {
    CameraRow r;
    r.cells = {no, model, address, "255.255.0.0", status == VersionStatus::Read ? "1.0" : ""};
    r.status = status;
    return r;
  };
  input.rows = {row("001", "TK-S10", "10.77.1.1", VersionStatus::Read),
                row("002", "TK-R353N", "10.77.1.2", VersionStatus::Unauthorized),
                row("003", "TK-S10\n\tIP Address: 6.6.6.6", "10.77.1.3", VersionStatus::Timeout),
                row("004", "TK-S10", "192.168.7.7", VersionStatus::OutsideSubnet),
                row("005", "TK-S10", "10.77.1.5", std::nullopt)};
  const std::string text = ExplainText(input);
  EXPECT_TRUE(Has(text,
                  "  cameras without a version:\n"
                  "    002 TK-R353N 10.77.1.2: the camera refused the password (401); it was asked nothing more\n"
                  "    003 TK-S10??IP Address: 6.6.6.6 10.77.1.3: no answer in time\n"
                  "    004 TK-S10 192.168.7.7: not asked: its reply came from outside the subnet of the interface it "
                  "came in by and of every allowed subnet (--allow-subnet names a subnet to ask)\n"))
      << text;
  EXPECT_FALSE(Has(text, "001 TK-S10"));
  input.rows.resize(1);
  EXPECT_FALSE(Has(ExplainText(input), "cameras without a version")) << "no heading without a camera";
}

// The explanation and the short form in Japanese.
TEST(Explain, InJapanese) {
  SearchFacts facts = Facts();
  facts.defaultRoute = false;
  Count(facts.sockets[1], DatagramVerdict::Malformed, 1, {"10.77.3.2"});
  ExplainInput input;
  input.facts = &facts;
  input.language = kJapanese;
  input.passwordGiven = false;
  input.camerasFound = 1;
  const std::string text = ExplainText(input);
  for (const char* part :
       {"検索の説明:\n", "  インターフェース norva0 (10.77.0.1/16)、239.0.255.255:80 へのマルチキャスト\n",
        "    プローブ送信: 3\n", "不採用、形式が不正", ": 1 (送信元 10.77.3.2)", "  一覧のカメラ: 1\n",
        "  バージョンの問い合わせ: なし(パスワードなし)\n", "カメラが見つからない主な原因:\n",
        "  - IPv4 のデフォルトルートが使えません(ありません)"})
    EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
  const std::string brief = ShortExplainText(facts, kJapanese);
  EXPECT_EQ(brief.rfind("norva-discover: カメラが見つかりません。\n", 0), 0u) << brief;
  EXPECT_TRUE(Has(brief, "  ブロードキャスト: プローブ送信: 3、受信したデータグラム: 0\n")) << brief;
  EXPECT_TRUE(Has(brief, "  詳しくは norva-discover --explain で表示されます。\n")) << brief;
}

// Each interface's socket broadcasts from port 80 and hears its own probes
// come back: that is no answer, and a link from which nothing else came is
// still named as silent.  The broadcast socket, unused then, is no section.
TEST(Explain, ABroadcastByEachInterfaceThatOnlyComesBackIsNoAnswer) {
  SearchFacts facts = Facts();
  facts.sockets[0] = SocketFacts{};
  facts.sockets[0].label = "broadcast";
  facts.sockets[0].sentByInterfaces = true;
  facts.defaultRoute = false;
  SocketFacts& nic = facts.sockets[1];
  nic.broadcastsSent = 3;
  Count(nic, DatagramVerdict::Probe, 3, {"10.77.0.1"});
  ExplainInput input;
  input.facts = &facts;
  const std::string text = ExplainText(input);
  EXPECT_TRUE(Has(text, "broadcast to 255.255.255.255:80: sent by each interface's socket, out of its interface"))
      << text;
  EXPECT_TRUE(Has(text, "    3 probes sent and 3 broadcasts\n")) << text;
  EXPECT_TRUE(Has(text, "nothing came back on a socket whose probes went out")) << text;
  EXPECT_FALSE(Has(text, "broadcast socket (")) << text;
  EXPECT_FALSE(Has(text, "no IPv4 default route")) << text;
  // With one camera's answer besides, the link is not silent.
  Count(nic, DatagramVerdict::Stored, 1, {"10.77.3.1"});
  input.camerasFound = 1;
  EXPECT_FALSE(Has(ExplainText(input), "nothing came back")) << ExplainText(input);
  const std::string brief = ShortExplainText(facts, kEnglish);
  EXPECT_FALSE(Has(brief, "broadcast:")) << brief;
  EXPECT_FALSE(Has(brief, "no IPv4 default route")) << brief;
}

}  // namespace
