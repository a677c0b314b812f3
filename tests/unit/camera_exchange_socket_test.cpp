// Whole camera exchanges on real sockets: a scripted camera on 127.0.0.1 of
// a private network namespace, the real QueryCamera against it.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "camera/base64.h"
#include "camera/batch_auto_focus.h"
#include "camera/camera_exchange.h"
#include "camera/firmware_version.h"
#include "netns_sandbox.h"
#include "support/device_entries.h"

using namespace model;

using namespace camera;

namespace {

using test_support::WindowedState;

using namespace std::chrono_literals;
using netns_sandbox::LoopbackServer;
using netns_sandbox::ServerScript;

const char* const kRevision = "system.software.revision";

// Points an exchange at a test server's port and cuts connection attempts at half a second. The
// answer time is an upper limit that a complete answer should not come near; cases about running
// out of time pass a short one of their own.
CameraExchangeLimits Limits(std::uint16_t port, std::chrono::milliseconds answer = 5000ms) {
  CameraExchangeLimits limits;
  limits.port = port;
  limits.connectTimeout = 500ms;
  limits.answerTimeout = answer;
  return limits;
}

// Compares the request byte for byte with what the server received. The /api/param models send the
// password as Basic credentials, Base64 of "admin:" and the password, so an empty password still
// sends "YWRtaW46". TK-P97 puts the parameter straight into the path, sends no Authorization line
// and ends with one more empty line.
TEST(QueryCameraOnSockets, RequestBytesAndPassword) {
  RUN_IN_PRIVATE_NETNS([] {
    const std::string longPassword(200, 'L');
    const struct {
      const char* model;
      const char* parameter;
      std::string password;
      std::string request;
    } cases[] = {
        {"TK-S10", kRevision, "secret",
         "GET /api/param?system.software.revision HTTP/1.1\r\nHOST: 127.0.0.1\r\nConnection: Keep-Alive\r\n"
         "Authorization: Basic YWRtaW46c2VjcmV0\r\n\r\n"},
        {"TK-S10", "camera.focus=op_auto", "",
         "GET /api/param?camera.focus=op_auto HTTP/1.1\r\nHOST: 127.0.0.1\r\nConnection: Keep-Alive\r\n"
         "Authorization: Basic YWRtaW46\r\n\r\n"},
        {"TK-P97", "GetVersion.cgi", "secret",
         "GET /GetVersion.cgi HTTP/1.1\r\nHOST: 127.0.0.1\r\nConnection: Keep-Alive\r\n\r\n\r\n"},
        // A password far beyond 93 characters reaches the camera whole.
        {"TK-G6", kRevision, longPassword,
         "GET /api/param?system.software.revision HTTP/1.1\r\nHOST: 127.0.0.1\r\nConnection: Keep-Alive\r\n"
         "Authorization: Basic " +
             std::string(EncodeCredentials(longPassword.c_str()).text()) + "\r\n\r\n"},
    };
    for (const auto& c : cases) {
      ServerScript script;
      script.answer = "HTTP/1.1 200 OK\r\n\r\n";
      LoopbackServer server(script);
      WindowedState fixture;
      fixture.AddCamera(4, c.model, "127.0.0.1");
      fixture.dlg->m_adminPassword.Set(c.password);
      char value[16] = "keep";
      fixture.QueryCamera(4, c.parameter, value, sizeof value, Limits(server.port()));
      server.Finish();
      // An assertion that stops the test, since the next line indexes the first request.
      ASSERT_EQ(server.requests().size(), 1u) << c.model;
      EXPECT_EQ(server.requests()[0], c.request) << c.model;
      // One read per exchange holds for TK-P97 too, although its request does not carry the
      // password.
      EXPECT_EQ(fixture.passwordReads, 1);
      // The exchange reads the password and writes nothing of the dialog's
      // state.
      EXPECT_EQ(fixture.dlg->m_adminPassword.Get(), c.password);
      EXPECT_TRUE(fixture.window.messages.empty());
    }
  });
}

// Covers what may end the reading of an answer: the "&200 OK" marker, an error status, the close
// of the connection, a full buffer or the deadline. Where closeAfterAnswer is false the camera
// never helps by closing, so the client itself has to recognise the end.
TEST(QueryCameraOnSockets, AnswersAndTheirEnds) {
  RUN_IN_PRIVATE_NETNS([] {
    std::string longPlain = "HTTP/1.1 200 OK\r\n\r\nVersion:1.2.3";
    // Fills the answer to exactly the capacity. At 2000 bytes, 1968 fill characters follow the 32
    // bytes of status line and version, and the "401" appended next starts at byte 2001. Were it
    // read, it could be taken for a refusal and the version lost.
    longPlain += std::string(kCameraAnswerCapacity - longPlain.size(), 'x');
    longPlain += "401 beyond the bytes read";
    // A value of nullopt means that the caller's buffer must be left as it was. The two cases
    // about a 401 belong together: the digits count as a refusal in the status line but not inside
    // a value.
    const struct {
      const char* what;
      const char* model;
      const char* parameter;
      ServerScript script;
      std::optional<std::string> value;
      std::chrono::milliseconds answerTimeout = 10000ms;
    } cases[] = {
        // A camera that keeps the connection open: the marker ends the reading
        // (without it the long deadline would run out and give no value).
        {"marker ends the reading",
         "TK-S10",
         kRevision,
         {.answer = "HTTP/1.1 200 OK\r\n\r\nsystem.software.revision=1.10&200 OK", .closeAfterAnswer = false},
         "1.10"},
        {"answer in small pieces",
         "TK-R353",
         "system.software.revision(net)",
         {.answer = "HTTP/1.1 200 OK\r\n\r\nsystem.software.revision(net)=2.3&200 OK",
          .chunkSize = 3,
          .chunkDelayMs = 2,
          .closeAfterAnswer = false},
         "2.3"},
        {"401 ends the reading",
         "TK-S10",
         kRevision,
         {.answer = "HTTP/1.1 401 Unauthorized\r\n\r\n", .closeAfterAnswer = false},
         std::nullopt},
        {"500 ends the reading",
         "TK-S10",
         kRevision,
         {.answer = "HTTP/1.1 500 Internal Server Error\r\n\r\n", .closeAfterAnswer = false},
         std::nullopt},
        {"a value holding 401 under a 200 status",
         "TK-S10",
         kRevision,
         {.answer = "HTTP/1.1 200 OK\r\n\r\nsystem.software.revision=4.01x401&200 OK"},
         "4.01x401"},
        {"closed before the marker",
         "TK-S10",
         kRevision,
         {.answer = "HTTP/1.1 200 OK\r\n\r\nsystem.software.revision=1.10"},
         std::nullopt},
        {"plain answer ended by the close",
         "TK-P97",
         "GetVersion.cgi",
         {.answer = "HTTP/1.1 200 OK\r\n\r\nVersion:1.2.3 build 7"},
         "1.2.3"},
        {"TK-P311 gives nothing",
         "TK-P311",
         "GetVersion.cgi",
         {.answer = "HTTP/1.1 200 OK\r\n\r\nVersion:1.2.3"},
         std::nullopt},
        // 2000 bytes end the reading of an open connection; what lies beyond
        // them is never searched.
        {"answer longer than 2000 bytes",
         "TK-P97",
         "GetVersion.cgi",
         {.answer = longPlain, .closeAfterAnswer = false},
         "1.2.3"},
        // Out of time: no value and no message.
        {"silent camera", "TK-S10", kRevision, {.silent = true}, std::nullopt, 300ms},
        // A plain answer has no end marker and no framing here: a camera that
        // keeps the connection open runs into the deadline, and the version
        // that arrived is read then.
        {"plain answer on an open connection",
         "TK-P97",
         "GetVersion.cgi",
         {.answer = "HTTP/1.1 200 OK\r\n\r\nVersion:1.2.3", .closeAfterAnswer = false},
         "1.2.3",
         300ms},
        {"trickling camera",
         "TK-S10",
         kRevision,
         {.answer = "system.software.revision=1.10&200 OK",
          .chunkSize = 1,
          .chunkDelayMs = 50,
          .closeAfterAnswer = false},
         std::nullopt,
         300ms},
    };
    for (const auto& c : cases) {
      LoopbackServer server(c.script);
      WindowedState fixture;
      fixture.AddCamera(0, c.model, "127.0.0.1");
      fixture.dlg->m_adminPassword.Set("pw");
      // A marker text: it tells an exchange that wrote nothing from one that wrote an empty value.
      char value[16] = "keep";
      fixture.QueryCamera(0, c.parameter, value, sizeof value, Limits(server.port(), c.answerTimeout));
      server.Finish();
      EXPECT_EQ(std::string(value), c.value.value_or("keep")) << c.what;
      // Refusals, broken answers and time-outs are silent; a connection report belongs to a
      // connection that could not be made.
      EXPECT_TRUE(fixture.window.messages.empty()) << c.what;
      // Exactly one connection in the failing cases as well, so an exchange does not try again
      // after a bad answer or a time-out.
      EXPECT_EQ(server.accepted(), 1) << c.what;
    }
  });
}

// A web server that keeps the connection open ends its answer by its
// framing: the reading stops there, long before the deadline, and a chunked
// body is read decoded.
TEST(QueryCameraOnSockets, FramedAnswersOnAnOpenConnectionEndAtTheirLastByte) {
  RUN_IN_PRIVATE_NETNS([] {
    // The lengths have to match the bodies if a case is edited. Chunk sizes are hexadecimal: 1d is
    // 29, the length of "system.software.revision=2.10"; with the chunks ".3&20" and "0 OK" the
    // decoded body ends in "2.10.3&200 OK", and its marker exists only after joining. Plain
    // versions are expected shortened, by model: of "2.10.3", TK-P97 yields the five characters
    // "2.10." and TK-P87 the three characters "2.1". The malformed size "zz" must give nothing,
    // although the marker follows it in the raw bytes.
    const struct {
      const char* what;
      const char* model;
      const char* parameter;
      std::string answer;
      std::optional<std::string> value;
    } cases[] = {
        {"plain answer with Content-Length", "TK-P97", "GetVersion.cgi",
         "HTTP/1.1 200 OK\r\nContent-Length: 29\r\n\r\nProduct:NORVA\r\nVersion:2.10.3", "2.10."},
        {"named value in chunks, the marker split between them", "TK-S10", kRevision,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "1d\r\nsystem.software.revision=2.10\r\n5\r\n.3&20\r\n4\r\n0 OK\r\n0\r\n\r\n",
         "2.10.3"},
        {"plain answer in chunks", "TK-P87", "GetVersion.cgi",
         "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n6\r\nVersio\r\n8\r\nn:2.10.3\r\n0\r\n\r\n", "2.1"},
        {"404 after authentication", "TK-S10", kRevision,
         "HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\nNot Found\n", std::nullopt},
        {"302 without a body", "TK-P97", "GetVersion.cgi",
         "HTTP/1.1 302 Found\r\nLocation: /login\r\nContent-Length: 0\r\n\r\n", std::nullopt},
        {"malformed chunk size", "TK-S10", kRevision,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nsystem.software.revision=1&200 OK\r\n",
         std::nullopt},
    };
    for (const auto& c : cases) {
      // Pieces of seven bytes cut through the status line, the header names and the chunk sizes,
      // so the framing has to be found in data that arrives in parts.
      LoopbackServer server({.answer = c.answer, .chunkSize = 7, .chunkDelayMs = 1, .closeAfterAnswer = false});
      WindowedState fixture;
      fixture.AddCamera(0, c.model, "127.0.0.1");
      fixture.dlg->m_adminPassword.Set("pw");
      char value[16] = "keep";
      const auto start = std::chrono::steady_clock::now();
      // The deadline is twice the bound checked below, so an exchange that missed the end of the
      // answer and waited it out cannot pass.
      fixture.QueryCamera(0, c.parameter, value, sizeof value, Limits(server.port(), 20000ms));
      const auto took = std::chrono::steady_clock::now() - start;
      server.Finish();
      EXPECT_EQ(std::string(value), c.value.value_or("keep")) << c.what;
      // Ended by the answer, not by the 20 s deadline.
      EXPECT_LT(took, 10s) << c.what;
      EXPECT_TRUE(fixture.window.messages.empty()) << c.what;
    }
  });
}

// Looks at the trickling camera from the server's side: the client must hang up while bytes are
// still coming. About six of the 36 bytes arrive within the deadline, and the gaps between them
// are far shorter than it, so a time-out that began again with each byte would not fire. The
// deadline therefore has to cover the whole answer.
TEST(QueryCameraOnSockets, TricklingCameraIsLeftBeforeItEnds) {
  RUN_IN_PRIVATE_NETNS([] {
    // 36 bytes at one every 50 ms would take 1.8 s; the deadline is 300 ms.
    LoopbackServer server({.answer = "system.software.revision=1.10&200 OK",
                           .chunkSize = 1,
                           .chunkDelayMs = 50,
                           .closeAfterAnswer = false});
    WindowedState fixture;
    fixture.AddCamera(0, "TK-S10", "127.0.0.1");
    char value[16] = "";
    fixture.QueryCamera(0, kRevision, value, sizeof value, Limits(server.port(), 300ms));
    server.Finish();
    EXPECT_TRUE(server.clientLeftEarly());
    EXPECT_STREQ(value, "");
  });
}

// Checks the full text of the report for three ways in which a connection can fail. The device
// index counts from zero and the report from one, padded to three digits: index 2 reads "No. 003"
// and index 254 "No. 255". The language of the dialog chooses the wording, while the error name
// stays the same.
TEST(QueryCameraOnSockets, FailedConnectionsAreReported) {
  RUN_IN_PRIVATE_NETNS([] {
    // Gives the timed-out case a port where the attempt is neither accepted nor refused. It lives
    // outside the loop because the table holds its port number.
    netns_sandbox::FullListener full;
    const struct {
      const char* what;
      int deviceIndex;
      const char* ipAddress;
      std::uint16_t port;
      UiLanguageIndex language;
      const char* report;
    } cases[] = {
        {"refused", 2, "127.0.0.1", netns_sandbox::UnusedLoopbackPort(), kEnglish,
         "Connect Error (WSAECONNREFUSED)\n\tNo. 003\n\tModel: TK-S10\n\tIP Address: 127.0.0.1"},
        {"timed out", 254, "127.0.0.1", full.port(), kJapanese,
         "接続できませんでした。 (WSAETIMEDOUT)\n\tNo. 255\n\t機種名: TK-S10\n\tIPアドレス: 127.0.0.1"},
        {"unreachable", 0, "192.0.2.7", 80, kEnglish,
         "Connect Error (WSAENETUNREACH)\n\tNo. 001\n\tModel: TK-S10\n\tIP Address: 192.0.2.7"},
    };
    for (const auto& c : cases) {
      WindowedState fixture;
      fixture.dlg->UiLanguage = c.language;
      fixture.AddCamera(c.deviceIndex, "TK-S10", c.ipAddress);
      fixture.dlg->m_adminPassword.Set("secret");
      char value[16] = "keep";
      CameraExchangeLimits limits = Limits(c.port);
      // Only the timed-out case waits this long; the refused and unreachable ones fail as soon as
      // the system answers.
      limits.connectTimeout = 300ms;
      fixture.QueryCamera(c.deviceIndex, kRevision, value, sizeof value, limits);
      // Stops the test when there is no report, since the lines below index the first one.
      ASSERT_EQ(fixture.window.messages.size(), 1u) << c.what;
      EXPECT_EQ(fixture.window.messages[0], c.report) << c.what;
      EXPECT_EQ(fixture.window.icons[0], MessageIcon::None);
      // The report names the camera but must not show the password that was set for it.
      EXPECT_EQ(fixture.window.messages[0].find("secret"), std::string::npos);
      EXPECT_STREQ(value, "keep") << c.what;
    }
  });
}

// Every conversation tells how it ended to whoever asks (norva-discover
// tells why a camera has no version by it); the window asks nothing.
TEST(QueryCameraOnSockets, EachConversationTellsHowItEnded) {
  RUN_IN_PRIVATE_NETNS([] {
    netns_sandbox::FullListener full;
    const std::uint16_t unused = netns_sandbox::UnusedLoopbackPort();
    const struct {
      const char* what;
      const char* address;
      std::optional<ServerScript> script;  // none: no server (the port says what answers)
      std::uint16_t port;
      ExchangeEnd end;
      bool reported;  // a connection report comes back
    } cases[] = {
        {"a value", "127.0.0.1", ServerScript{.answer = "HTTP/1.1 200 OK\r\n\r\nsystem.software.revision=1.1&200 OK"}, 0,
         ExchangeEnd::Value, false},
        {"401", "127.0.0.1", ServerScript{.answer = "HTTP/1.1 401 Unauthorized\r\n\r\n", .closeAfterAnswer = false}, 0,
         ExchangeEnd::Unauthorized, false},
        {"401 without a status line", "127.0.0.1", ServerScript{.answer = "Error 401"}, 0, ExchangeEnd::Unauthorized,
         false},
        {"a 401 status with a chunked body", "127.0.0.1",
         ServerScript{.answer = "HTTP/1.1 401 Unauthorized\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nno\r\n0\r\n\r\n"},
         0, ExchangeEnd::Unauthorized, false},
        {"401 in the body under a 200 status: no refusal", "127.0.0.1",
         ServerScript{.answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n401\r\n0\r\n\r\n"}, 0,
         ExchangeEnd::NoValue, false},
        {"500", "127.0.0.1", ServerScript{.answer = "HTTP/1.1 500 Internal Server Error\r\n\r\n"}, 0,
         ExchangeEnd::ServerError, false},
        {"a redirection", "127.0.0.1", ServerScript{.answer = "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n"}, 0,
         ExchangeEnd::NoValue, false},
        {"an answer without the value", "127.0.0.1", ServerScript{.answer = "HTTP/1.1 200 OK\r\n\r\nhello"}, 0,
         ExchangeEnd::NoValue, false},
        {"silent", "127.0.0.1", ServerScript{.silent = true}, 0, ExchangeEnd::AnswerTimeout, false},
        {"a value too slow", "127.0.0.1",
         ServerScript{.answer = "system.software.revision=1.10&200 OK", .chunkSize = 1, .chunkDelayMs = 50,
                      .closeAfterAnswer = false},
         0, ExchangeEnd::AnswerTimeout, false},
        {"refused", "127.0.0.1", std::nullopt, unused, ExchangeEnd::Refused, true},
        {"no answer to the connection", "127.0.0.1", std::nullopt, full.port(), ExchangeEnd::ConnectTimeout, true},
        {"unreachable", "192.0.2.7", std::nullopt, 80, ExchangeEnd::ConnectFailed, true},
    };
    for (const auto& c : cases) {
      std::optional<LoopbackServer> server;
      if (c.script) server.emplace(*c.script);
      CameraExchangeLimits limits = Limits(server ? server->port() : c.port, 300ms);
      limits.connectTimeout = 300ms;
      std::vector<ExchangeEnd> ends;
      const CameraConversation conversation =
          HttpConversation(limits, [&ends](const CameraTarget& target, ExchangeEnd end) {
            EXPECT_EQ(target.row, 3);
            ends.push_back(end);
          });
      CameraTarget target;
      target.row = 3;
      target.model = "TK-S10";
      target.ipAddress = c.address;
      target.answered = true;
      target.reach = SenderReach::OnLink;
      std::string password = "pw";
      char value[16] = "";
      const char* failure = conversation(target, nullptr, password, kRevision, value, sizeof value);
      if (server) server->Finish();
      EXPECT_EQ(ends, std::vector<ExchangeEnd>{c.end}) << c.what;
      EXPECT_EQ(failure != nullptr, c.reported) << c.what;
    }
  });
}

// A reply can name any address.  Only an entry whose address text is the
// dotted-decimal form of the address its reply came from is connected to;
// any other gets no connection, no password read and no report.
TEST(QueryCameraOnSockets, OnlyTheAddressThatAnsweredIsConnectedTo) {
  RUN_IN_PRIVATE_NETNS([] {
    // The check compares spellings and not just the host meant. The hexadecimal and the two-part
    // form are ones that inet_aton also reads as the loopback address, so without the check they
    // could reach the server below and be accepted. The last case shows that a shortened text
    // fails even when padding it with a zero would give the sender.
    const struct {
      const char* address;
      const char* sender;  // "" : unknown
      bool connected;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.2", false},    // another host named it
        {"127.0.0.1", "", false},             // sender unknown
        {"127.000.0.1", "127.0.0.1", false},  // leading zeros (octal elsewhere)
        {"0x7f.0.0.1", "127.0.0.1", false},
        {"127.1", "127.0.0.1", false},
        {" 127.0.0.1", "127.0.0.1", false},
        {"10.0.0", "10.0.0.0", false},
    };
    for (const auto& c : cases) {
      LoopbackServer server({.answer = "HTTP/1.1 200 OK\r\n\r\nsystem.software.revision=1.0&200 OK"});
      WindowedState fixture;
      DeviceEntry& entry = fixture.AddCamera(3, "TK-S10", c.address, c.sender);
      // An empty sender in the table means an unknown one, which the entry holds as address 0.
      if (*c.sender == '\0') entry.senderAddress = 0;
      fixture.dlg->m_adminPassword.Set("secret");
      char value[16] = "keep";
      CameraExchangeLimits limits = Limits(server.port());
      limits.connectTimeout = 300ms;
      fixture.QueryCamera(3, kRevision, value, sizeof value, limits);
      server.Finish();
      EXPECT_EQ(server.accepted(), c.connected ? 1 : 0) << c.address << " from " << c.sender;
      // The password is left unread for a rejected entry, so the address check has to come before
      // the read.
      EXPECT_EQ(fixture.passwordReads, c.connected ? 1 : 0) << c.address;
      EXPECT_TRUE(fixture.window.messages.empty()) << c.address;
      EXPECT_STREQ(value, c.connected ? "1.0" : "keep") << c.address;
    }
    // A model that asks five times asks none, and the query counts as failed.
    WindowedState fixture;
    // The sender differs from the address, so each of this model's exchanges has to stop at the
    // address check.
    fixture.AddCamera(0, "TK-R353N", "127.0.0.1", "127.0.0.9");
    fixture.dlg->m_adminPassword.Set("secret");
    EXPECT_FALSE(fixture.QueryFirmwareVersion(0));
    EXPECT_EQ(fixture.passwordReads, 0);
    // Nothing listens on port 80 here, so an attempted connection would have been refused and left
    // a report; an empty list shows that none was tried.
    EXPECT_TRUE(fixture.window.messages.empty());
  });
}

// Closing the window abandons the exchange in flight at once, in the
// connection attempt and in the wait for the answer; nothing is reported.
// (The bounds only tell an abandoned exchange from one that ran its time.)
TEST(QueryCameraOnSockets, ClosingAbandonsTheExchangeInFlight) {
  RUN_IN_PRIVATE_NETNS([] {
    netns_sandbox::FullListener full;
    LoopbackServer silent({.silent = true});
    // One case for each place where an exchange can block: the full listener keeps it in the
    // connection attempt, the silent server accepts it and then sends nothing.
    const struct {
      const char* what;
      std::uint16_t port;
    } cases[] = {{"connecting", full.port()}, {"waiting for the answer", silent.port()}};
    for (const auto& c : cases) {
      WindowedState fixture;
      fixture.AddCamera(0, "TK-S10", "127.0.0.1");
      char value[16] = "keep";
      CameraExchangeLimits limits = Limits(c.port, 20000ms);
      // Both limits are 20 seconds, so a return within the 10 seconds checked below can come only
      // from the closing.
      limits.connectTimeout = 20000ms;
      std::thread closer([&] {
        // Gives the query time to be blocked already when the closing begins; closing earlier
        // would test the refusal to start instead.
        std::this_thread::sleep_for(200ms);
        fixture.dlg->m_stop.BeginClosing();
      });
      const auto start = std::chrono::steady_clock::now();
      fixture.QueryCamera(0, kRevision, value, sizeof value, limits);
      const auto took = std::chrono::steady_clock::now() - start;
      // The thread uses the fixture by reference, so it has to end before the fixture goes out of
      // scope at the end of this pass.
      closer.join();
      EXPECT_LT(took, 10s) << c.what;
      EXPECT_TRUE(fixture.window.messages.empty()) << c.what;
      EXPECT_STREQ(value, "keep") << c.what;
    }
    // After the loop, as the server has to stay up for the second case.
    silent.Finish();
  });
}

// The counterpart to closing in mid-exchange: here the closing has begun before the query, which
// must neither connect nor read the password. The server has a valid answer ready, so an exchange
// that went ahead would change the value to "1".
TEST(QueryCameraOnSockets, NothingWhileTheDialogCloses) {
  RUN_IN_PRIVATE_NETNS([] {
    LoopbackServer server({.answer = "system.software.revision=1&200 OK"});
    WindowedState fixture;
    fixture.AddCamera(0, "TK-S10", "127.0.0.1");
    fixture.dlg->m_stop.BeginClosing();
    char value[16] = "keep";
    fixture.QueryCamera(0, kRevision, value, sizeof value, Limits(server.port()));
    server.Finish();
    EXPECT_EQ(server.accepted(), 0);
    EXPECT_EQ(fixture.passwordReads, 0);
    EXPECT_TRUE(fixture.window.messages.empty());
    EXPECT_STREQ(value, "keep");
  });
}

// The program's own path: port 80 and the production time-outs, inside the
// sandbox where 127.0.0.1:80 is ours.
std::string AnswerByParameter(const std::string& request) {
  const std::string prefix = "GET /api/param?";
  if (request.rfind(prefix, 0) != 0) return "HTTP/1.1 404 Not Found\r\n\r\n";
  // The parameter runs from the end of the prefix to the space before "HTTP/1.1"; the subtraction
  // turns the position of that space into a length.
  const std::string parameter = request.substr(prefix.size(), request.find(' ', prefix.size()) - prefix.size());
  // Takes the three characters before the last one: "system.software.revision(net)" gives "net"
  // and so "v-net". The parameter needs at least four characters, or the subtraction wraps and
  // substr throws. The model query gets a model name instead.
  const std::string value =
      parameter == "system.mode" ? "TK-R353YKP" : "v-" + parameter.substr(parameter.size() - 4, 3);
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + parameter + "=" + value + "&200 OK\r\n";
}

// Follows a model that needs five exchanges, each on its own connection: four fill the version
// parts and one asks for system.mode, whose answer replaces the model name. Each expected part is
// traceable to its parameter, as AnswerByParameter builds the value from it, so parts stored in
// the wrong order would show.
TEST(QueryCameraOnSockets, FirmwareVersionOfATkR353N) {
  RUN_IN_PRIVATE_NETNS([] {
    // QueryFirmwareVersion takes no limits, so the server has to listen on the program's own port,
    // and it must be ready for all five connections.
    LoopbackServer server(
        {.respond = AnswerByParameter, .closeAfterAnswer = false, .connections = 5, .port = kCameraHttpPort});
    WindowedState fixture;
    DeviceEntry& entry = fixture.AddCamera(0, "TK-R353N", "127.0.0.1");
    fixture.dlg->m_adminPassword.Set("pw");
    EXPECT_TRUE(fixture.QueryFirmwareVersion(0));
    server.Finish();
    EXPECT_EQ(server.accepted(), 5);
    EXPECT_STREQ(entry.versionParts[0], "v-net");
    EXPECT_STREQ(entry.versionParts[1], "v-sys");
    EXPECT_STREQ(entry.versionParts[2], "v-cam");
    EXPECT_STREQ(entry.versionParts[3], "v-ens");
    EXPECT_STREQ(entry.model, "TK-R353YKP");
    // The new model name is the only cell written; the version parts go into the entry and not
    // into the window.
    ASSERT_EQ(fixture.window.cellWrites.size(), 1u);
    EXPECT_EQ(fixture.window.cellWrites[0].text, "TK-R353YKP");
    EXPECT_EQ(fixture.passwordReads, 5);  // read afresh in every exchange
  });
}

// The number of reports equals the number of exchanges that a model needs, so one refused
// connection does not stop those that follow: TK-R353N makes its five attempts and reports each of
// them.
TEST(QueryCameraOnSockets, UnreachableCameraIsReportedOncePerExchange) {
  RUN_IN_PRIVATE_NETNS([] {
    const struct {
      const char* model;
      size_t reports;
    } cases[] = {{"TK-S10", 1}, {"TK-P97", 1}, {"TK-R351", 4}, {"TK-R353N", 5}};
    for (const auto& c : cases) {
      WindowedState fixture;
      fixture.AddCamera(0, c.model, "127.0.0.1");  // nobody listens on port 80
      // A query whose exchanges all fail returns false.
      EXPECT_FALSE(fixture.QueryFirmwareVersion(0));
      EXPECT_EQ(fixture.window.messages.size(), c.reports) << c.model;
    }
  });
}

// Runs the batch over a list with one selected row and checks the single request it sends. The
// models differ as in the version queries: TK-S10 sends "admin:pw" as credentials, and TK-P97 has
// the parameter as its path and sends none.
TEST(QueryCameraOnSockets, BatchAutoFocusSendsOneRequest) {
  RUN_IN_PRIVATE_NETNS([] {
    const struct {
      const char* model;
      std::string request;
    } cases[] = {
        {"TK-S10",
         "GET /api/param?camera.focus=op_auto HTTP/1.1\r\nHOST: 127.0.0.1\r\nConnection: Keep-Alive\r\n"
         "Authorization: Basic YWRtaW46cHc=\r\n\r\n"},
        {"TK-P97", "GET /camera.focus=op_auto HTTP/1.1\r\nHOST: 127.0.0.1\r\nConnection: Keep-Alive\r\n\r\n\r\n"},
    };
    for (const auto& c : cases) {
      // The batch is given no port, so the server takes the program's own.
      LoopbackServer server({.answer = "HTTP/1.1 200 OK\r\n\r\ncamera.focus=op_auto&200 OK", .port = kCameraHttpPort});
      WindowedState fixture;
      fixture.AddCamera(9, c.model, "127.0.0.1");
      fixture.dlg->m_adminPassword.Set("pw");
      BatchAutoFocusCalls calls;
      // Plays the list's selection: from a start below 9 the next selected row is 9, and from 9 on
      // there is none, so the batch handles one row and ends. The camera was added at the same
      // index.
      calls.nextSelectedRow = [](int start) { return start < 9 ? 9 : -1; };
      calls.updateData = [] {};
      calls.exchange = discovery::PlanExchange(fixture.Plan());
      // Connects failure reports to the fixture's window, which makes the check for no messages
      // below meaningful.
      calls.report = [&](const ConnectionReport& report) { ShowConnectionReport(*fixture.dlg, report); };
      RunBatchAutoFocus(fixture.dlg->m_search.devices, calls);
      server.Finish();
      ASSERT_EQ(server.requests().size(), 1u) << c.model;
      EXPECT_EQ(server.requests()[0], c.request) << c.model;
      EXPECT_TRUE(fixture.window.messages.empty());
    }
  });
}

}  // namespace
