// The pieces of one camera exchange that need no socket: the request bytes,
// the end of the reading and the value read out of an answer.
#include "camera/camera_exchange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace model;

using namespace camera;

namespace {

using namespace std::string_literals;

TEST(IsPlainRequestModel, GroupAndExclusions) {
  const struct {
    const char* model;
    bool plain;
  } cases[] = {
      {"TK-P341", true},
      {"TK-P87", true},
      {"TK-L9", true},
      {"TK-L9Z", true},
      {"TK-P97", true},
      {"TK-P311", true},
      {"TK-P471", true},
      {"XTK-P97X", true},
      {"TK-S10", false},
      {"TK-G6", false},
      {"TK-P491", false},
      {"TK-R353N", false},
      {"TK-F6", false},
      {"TK-P8", false},
      {"tk-p97", false},
      {"", false},
      // TK-G6 and TK-P491 take the camera out of the group.
      {"TK-G6-P97", false},
      {"TK-P491/TK-P87", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainRequestModel(c.model), c.plain) << c.model;
}

TEST(FormatCameraRequest, BothFormsByteForByte) {
  const struct {
    const char* model;
    const char* parameter;
    const char* encoded;
    std::string request;
  } cases[] = {
      {"TK-S10", "system.software.revision", "YWRtaW46c2VjcmV0",
       "GET /api/param?system.software.revision HTTP/1.1\r\nHOST: 192.168.0.10\r\nConnection: Keep-Alive\r\n"
       "Authorization: Basic YWRtaW46c2VjcmV0\r\n\r\n"},
      // An empty password still carries the Authorization header.
      {"TK-R353N", "system.mode", "YWRtaW46",
       "GET /api/param?system.mode HTTP/1.1\r\nHOST: 192.168.0.10\r\nConnection: Keep-Alive\r\n"
       "Authorization: Basic YWRtaW46\r\n\r\n"},
      // The assignment stands unencoded in the query.
      {"TK-G6", "camera.focus=op_auto", "YWRtaW46",
       "GET /api/param?camera.focus=op_auto HTTP/1.1\r\nHOST: 192.168.0.10\r\nConnection: Keep-Alive\r\n"
       "Authorization: Basic YWRtaW46\r\n\r\n"},
      // The plain request: a path, no credentials, three CR LF at its end.
      {"TK-P97", "GetVersion.cgi", "YWRtaW46c2VjcmV0",
       "GET /GetVersion.cgi HTTP/1.1\r\nHOST: 192.168.0.10\r\nConnection: Keep-Alive\r\n\r\n\r\n"},
      {"TK-P87", "camera.focus=op_auto", "YWRtaW46c2VjcmV0",
       "GET /camera.focus=op_auto HTTP/1.1\r\nHOST: 192.168.0.10\r\nConnection: Keep-Alive\r\n\r\n\r\n"},
  };
  for (const auto& c : cases) {
    const SecretBuffer request = FormatCameraRequest(c.model, c.parameter, "192.168.0.10", c.encoded);
    EXPECT_EQ(request.text(), c.request) << c.model << " " << c.parameter;
    EXPECT_EQ(request.size(), c.request.size() + 1);
  }
}

TEST(FormatCameraRequest, LongCredentialsAreNotCut) {
  const std::string password(900, 'p');
  const SecretBuffer encoded = EncodeCredentials(password.c_str());
  const SecretBuffer request = FormatCameraRequest("TK-S10", "system.software.revision", "10.0.0.1", encoded.data());
  EXPECT_NE(request.text().find("Authorization: Basic "s + std::string(encoded.text()) + "\r\n\r\n"),
            std::string_view::npos);
  EXPECT_GT(request.size(), 1024u);
}

// The reading stops once the text received holds the end marker or a
// failure status; the search never goes past the bytes received.
TEST(AnswerEndsReading, MarkersWithinTheBytesReceived) {
  const struct {
    std::string bytes;
    size_t length;
    bool ends;
  } cases[] = {
      {"&200 OK", 7, true},
      {"HTTP/1.1 200 OK\r\n", 17, false},
      {"x=1&200 O", 9, false},
      {"HTTP/1.1 401 Unauthorized", 25, true},
      {"HTTP/1.1 500 Internal", 21, true},
      {"HTTP/1.1 401", 12, true},                                  // the code has arrived
      {"HTTP/1.1 40", 11, false},                                  // not yet
      {"HTTP/1.1 200 OK\r\nContent-Length: 1500\r\n", 37, false},  // a 200 status decides
      {"HTTP/1.1 200 OK\r\n\r\nx=2.401", 27, false},
      {"Content-Length: 4015", 20, true},  // no status line: 401 anywhere
      {"&200 OK", 6, false},               // the last byte has not been received
      {"xx401", 4, false},                 // nor here
      {"ab\0&200 OK"s, 10, false},         // a zero byte hides the rest
      {"\0"s
       "401",
       4, false},
  };
  for (const auto& c : cases) EXPECT_EQ(AnswerEndsReading(c.bytes.data(), c.length), c.ends) << c.bytes;
}

struct ValueCase {
  const char* what;
  const char* model;
  const char* parameter;
  std::string answer;
  std::optional<std::string> value;  // nullopt: no value, the buffer unchanged
  size_t capacity = 16;
};

const char* const kRevision = "system.software.revision";
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";

std::vector<ValueCase> ValueCases() {
  return {
      // Named value.
      {"named value", "TK-S10", kRevision, kOk + "system.software.revision=1.10&200 OK\r\n", "1.10"},
      {"TK-G6 reads the named value", "TK-G6", kRevision, kOk + "system.software.revision=2.00&200 OK", "2.00"},
      {"TK-P491 reads the named value", "TK-P491", kRevision, kOk + "system.software.revision=2.01&200 OK", "2.01"},
      {"TK-G6 before TK-F6", "TK-G6F6", kRevision, "system.software.revision 1&200 OK", "1"},
      {"no end marker", "TK-S10", kRevision, kOk + "system.software.revision=1.10\r\n", std::nullopt},
      {"no parameter", "TK-S10", kRevision, kOk + "system.mode=X&200 OK", std::nullopt},
      {"empty value", "TK-S10", kRevision, "system.software.revision=&200 OK", ""},
      {"marker before the value", "TK-S10", kRevision, "&200 OK system.software.revision=1.0", std::nullopt},
      {"parameter right before the marker", "TK-S10", kRevision, "system.software.revision&200 OK", std::nullopt},
      {"first occurrence wins", "TK-S10", kRevision,
       "system.software.revision list\r\nsystem.software.revision=3.1&200 OK", "list\r\nsystem.so"},
      {"value cut to the buffer", "TK-S10", kRevision, "system.software.revision=0123456789ABCDEFGHIJ&200 OK",
       "0123456789ABCDE"},
      {"mode buffer of 24", "TK-R353N", "system.mode", "system.mode=TK-R353YKP-EXTRA-LONG-NAME&200 OK",
       "TK-R353YKP-EXTRA-LONG-N", 24},
      // Under a status line only its code refuses an answer.
      {"401 status", "TK-S10", kRevision, "HTTP/1.1 401 Unauthorized\r\n\r\nsystem.software.revision=1&200 OK",
       std::nullopt},
      {"500 status", "TK-S10", kRevision, "HTTP/1.1 500 Internal Server Error\r\n\r\n", std::nullopt},
      {"500 status, HTTP/1.0, no reason", "TK-S10", kRevision, "HTTP/1.0 500\r\nsystem.software.revision=1&200 OK",
       std::nullopt},
      {"500 in a header under 200", "TK-S10", kRevision,
       "HTTP/1.1 200 OK\r\nContent-Length: 1500\r\n\r\nsystem.software.revision=1.0&200 OK", "1.0"},
      {"401 inside the value under 200", "TK-S10", kRevision, kOk + "system.software.revision=V2.401&200 OK", "V2.401"},
      {"401 in a plain answer under 200", "TK-P97", "GetVersion.cgi", kOk + "Version:1.401", "1.401"},
      {"404 status is no refusal", "TK-S10", kRevision, "HTTP/1.1 404 Not Found\r\n\r\n", std::nullopt},
      // A redirection is no answer to the request: its body gives no value.
      {"302 with a body", "TK-P97", "GetVersion.cgi",
       "HTTP/1.1 302 Found\r\nLocation: /login\r\nContent-Length: 16\r\n\r\nVersion:FROM-302", std::nullopt},
      {"301 with a body", "TK-S10", kRevision,
       "HTTP/1.1 301 Moved\r\nContent-Length: 33\r\n\r\nsystem.software.revision=9&200 OK", std::nullopt},
      {"399 is one too", "TK-S10", kRevision, "HTTP/1.1 399 X\r\n\r\nsystem.software.revision=9&200 OK", std::nullopt},
      {"400 is no redirection", "TK-S10", kRevision,
       "HTTP/1.1 400 Bad\r\n\r\nsystem.software.revision=9&200 OK", "9"},
      // Without a status line, 401 or 500 anywhere refuses it, as before.
      {"401 inside the value, no status line", "TK-S10", kRevision, "system.software.revision=V1.401&200 OK",
       std::nullopt},
      {"500 in a header, no status line", "TK-S10", kRevision,
       "Content-Length: 500\r\n\r\nsystem.software.revision=1.0&200 OK", std::nullopt},
      {"a status line with a four-digit code is none", "TK-S10", kRevision,
       "HTTP/1.1 2000 OK\r\nsystem.software.revision=1.401&200 OK", std::nullopt},
      {"a status line not at the start is none", "TK-S10", kRevision,
       "\r\nHTTP/1.1 200 OK\r\n\r\nsystem.software.revision=1.401&200 OK", std::nullopt},
      // A zero byte hides what follows it.
      {"zero byte hides the marker", "TK-S10", kRevision, "system.software.revision=1.0\0&200 OK"s, std::nullopt},
      {"zero byte hides a 401", "TK-S10", kRevision, "system.software.revision=1.0&200 OK\0 401"s, "1.0"},
      // Named value with "=" (TK-F6).
      {"TK-F6 skips the name without =", "TK-F6", kRevision,
       "system.software.revision list\r\nsystem.software.revision=3.1&200 OK", "3.1"},
      {"TK-F6 without =", "TK-F6", kRevision, "system.software.revision 3.1&200 OK", std::nullopt},
      {"TK-F6 without marker", "TK-F6", kRevision, "system.software.revision=3.1", std::nullopt},
      // Version text.
      {"TK-P97 five characters", "TK-P97", "GetVersion.cgi", kOk + "Version:1.2.3abc", "1.2.3"},
      {"TK-P341 five characters", "TK-P341", "GetVersion.cgi", "Version:2.3.4x", "2.3.4"},
      {"TK-L9 five characters", "TK-L9", "GetVersion.cgi", "Version:3.4.5x", "3.4.5"},
      {"TK-P471 five characters", "TK-P471", "GetVersion.cgi", "Version:4.5.6x", "4.5.6"},
      {"TK-P87 three characters", "TK-P87", "GetVersion.cgi", "Version:1.2.3", "1.2"},
      {"TK-P311 never", "TK-P311", "GetVersion.cgi", kOk + "Version:1.2.3", std::nullopt},
      {"no blank passed over", "TK-P97", "GetVersion.cgi", "Version: 1.2.3", " 1.2."},
      {"text ends early", "TK-P97", "GetVersion.cgi", "Version:1.2", "1.2"},
      {"zero byte ends the version", "TK-P97", "GetVersion.cgi",
       "Version:1.\0"
       "2.3"s,
       "1."},
      {"no Version:", "TK-P97", "GetVersion.cgi", kOk + "version:1.2.3", std::nullopt},
      {"plain model asked by name is still read as version text", "TK-P97", "camera.focus=op_auto",
       "camera.focus=op_auto&200 OK", std::nullopt},
  };
}

TEST(ExtractCameraValue, EveryReadingAndItsEdges) {
  for (const ValueCase& c : ValueCases()) {
    std::vector<char> value(c.capacity, '\0');
    std::strncpy(value.data(), "keep", c.capacity - 1);
    const bool found =
        ExtractCameraValue(c.model, c.parameter, c.answer.data(), c.answer.size(), value.data(), value.size());
    EXPECT_EQ(found, c.value.has_value()) << c.what;
    EXPECT_EQ(std::string(value.data()), c.value.value_or("keep")) << c.what;
  }
}

// The answer buffer holds exactly 2000 bytes with no zero byte after them:
// the searches end at its last byte.  The buffer is allocated to its size, so
// a read past it shows under the address sanitizer too.
TEST(ExtractCameraValue, FullBufferWithoutZeroByte) {
  const std::string tail = "system.software.revision=9.9&200 OK";
  const std::string cut = "system.software.revision=9.9&200 O";  // its "K" would be byte 2001
  for (const auto& [text, expected] : {std::pair{tail, std::string("9.9")}, std::pair{cut, std::string("keep")}}) {
    auto answer = std::make_unique<char[]>(kCameraAnswerCapacity);
    std::memset(answer.get(), 'x', kCameraAnswerCapacity);
    std::memcpy(answer.get() + kCameraAnswerCapacity - text.size(), text.data(), text.size());
    char value[16] = "keep";
    ExtractCameraValue("TK-S10", kRevision, answer.get(), kCameraAnswerCapacity, value, sizeof value);
    EXPECT_EQ(std::string(value), expected) << text;
    EXPECT_EQ(AnswerEndsReading(answer.get(), kCameraAnswerCapacity), expected == "9.9");
  }
}

}  // namespace
