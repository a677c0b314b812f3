// The HTTP framing of camera answers: where an answer ends on a connection
// that stays open, and chunked bodies decoded before the value is read.
#include "camera/http_answer.h"

#include <gtest/gtest.h>

#include <string>

#include "camera/camera_exchange.h"

using namespace camera;

namespace {

// True tells the reader of an open connection that it can stop. False covers two situations: more
// bytes are due, or the head gives no usable framing and the answer ends when the connection
// closes.
TEST(HttpAnswerComplete, EndsAtTheFramingsLastByte) {
  // Content-Length counts when it is plain digits, nine at most, and when repeated fields agree;
  // otherwise it does not end the answer. 204 and 304 end with their head, even where the 304
  // states a length of 10. Interim heads are passed over and the final one decides. The case with
  // a zero byte needs an explicit string length: 17 + 19 + 2 bytes of head and 2 of body make 40.
  const struct {
    const char* what;
    std::string bytes;
    bool complete;
  } cases[] = {
      {"no status line", "system.software.revision=1.0", false},
      {"status line, head open", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", false},
      {"length reached", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", true},
      {"length not yet reached", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabc", false},
      {"more than the length (a second answer behind)", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nabHTTP/1.1 400",
       true},
      {"zero length", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n", true},
      {"field names in any case, blanks around the value", "HTTP/1.0 200 OK\r\ncontent-length:\t2 \r\n\r\nab", true},
      {"no framing: up to the close", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nVersion:1.2.3", false},
      {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 3x\r\n\r\nabc", false},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc", false},
      {"length beyond nine digits", "HTTP/1.1 200 OK\r\nContent-Length: 0000000003\r\n\r\nabc", false},
      {"two lengths that disagree", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 2\r\n\r\nabc", false},
      {"two lengths that agree", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc", true},
      {"204 has no body", "HTTP/1.1 204 No Content\r\n\r\n", true},
      {"304 has no body", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", true},
      {"chunked, last chunk and trailer end",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", true},
      {"chunked, last chunk without its empty line",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n", false},
      {"chunked, trailer fields", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX-A: 1\r\n\r\n", true},
      {"chunked outranks the length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\nxyz",
       true /* "xyz" is no chunk size: malformed, and reading on cannot help */},
      {"chunked, data still coming", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\nabc", false},
      {"another coding last: up to the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n",
       false},
      {"a zero byte is a byte of the body", std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\na\0", 40), true},
      {"status line of letters", "HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n", false},
      {"an interim head alone", "HTTP/1.1 100 Continue\r\n\r\n", false},
      {"an interim head still open", "HTTP/1.1 100 Continue\r\n", false},
      {"interim heads, then the framed answer",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX: 1\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc",
       true},
      {"an interim head, the final one not yet whole", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", false},
  };
  // The size is passed along with the bytes, so a zero byte in a body is counted instead of ending
  // the text.
  for (const auto& c : cases) EXPECT_EQ(HttpAnswerComplete(c.bytes.data(), c.bytes.size()), c.complete) << c.what;
}

// Partial means that what came so far is valid and its decoded bytes can be used; Malformed means
// that no further bytes could mend it. That is why "3x" is malformed before its line has ended,
// while a size line cut after "1" or "1\r" is partial.
TEST(DecodeChunkedBody, ChunksSizesAndFaults) {
  // Sizes are hexadecimal, so "00A" announces ten bytes, and data is taken by count: a size of 4
  // covers a, CR, LF and b. In "2\r\nabc" the decoder takes ab and then finds c where CR LF must
  // stand, which is malformed. The size 10000000 is 268435456 bytes and is refused although it
  // would fit in 32 bits.
  const struct {
    const char* what;
    std::string body;
    ChunkedState state;
    std::string decoded;
  } cases[] = {
      {"three pieces", "6\r\nVersio\r\n8\r\nn:2.10.3\r\n0\r\n\r\n", ChunkedState::Complete, "Version:2.10.3"},
      {"upper-case hex and leading zeros", "00A\r\n0123456789\r\n000\r\n\r\n", ChunkedState::Complete, "0123456789"},
      {"extension after the size", "3;name=v\r\nabc\r\n0;x\r\n\r\n", ChunkedState::Complete, "abc"},
      {"blanks before the extension", "3 \t;x\r\nabc\r\n0\r\n\r\n", ChunkedState::Complete, "abc"},
      {"CR LF inside the data", "4\r\na\r\nb\r\n0\r\n\r\n", ChunkedState::Complete, "a\r\nb"},
      {"data cut short keeps what came", "8\r\nn:2.1", ChunkedState::Partial, "n:2.1"},
      {"size line cut short", "3\r\nabc\r\n1", ChunkedState::Partial, "abc"},
      {"size line cut before its LF", "3\r\nabc\r\n1\r", ChunkedState::Partial, "abc"},
      {"chunk's CR LF cut short", "3\r\nabc\r", ChunkedState::Partial, "abc"},
      {"empty body", "", ChunkedState::Partial, ""},
      {"no hex digits", "\r\nabc\r\n0\r\n\r\n", ChunkedState::Malformed, ""},
      {"letters for a size", "zz\r\nabc\r\n", ChunkedState::Malformed, ""},
      {"size line that cannot become one", "3x", ChunkedState::Malformed, ""},
      {"negative size", "-1\r\nabc\r\n", ChunkedState::Malformed, ""},
      {"size beyond any answer", "10000000\r\nabc\r\n", ChunkedState::Malformed, ""},
      {"size that would overflow", "ffffffffffffffffff1\r\nabc\r\n", ChunkedState::Malformed, ""},
      {"data longer than its size", "2\r\nabc\r\n0\r\n\r\n", ChunkedState::Malformed, "ab"},
      {"bare LF after the data", "3\r\nabc\n0\r\n\r\n", ChunkedState::Malformed, "abc"},
  };
  for (const auto& c : cases) {
    // Decoded data cannot be longer than the encoded body, so body.size() bytes are room enough.
    // The additional "#" is a guard that must survive the call.
    std::string out(c.body.size() + 1, '#');
    const DecodedChunks decoded = DecodeChunkedBody(c.body.data(), c.body.size(), out.data());
    EXPECT_EQ(decoded.state, c.state) << c.what;
    // For a malformed body the state and the bounds are checked, but not the bytes decoded before
    // the fault.
    if (c.state != ChunkedState::Malformed) {
      EXPECT_EQ(out.substr(0, decoded.length), c.decoded) << c.what;
    }
    EXPECT_LE(decoded.length, c.body.size()) << c.what;
    EXPECT_EQ(out.back(), '#') << c.what;  // nothing written past the body's size
  }
}

// The value of an answer is read from its framed body alone: the decoded
// chunks behind the head (the chunk-size lines never reach it), or the
// Content-Length bytes; nothing behind the framing, and interim heads are
// passed over.
TEST(ExtractCameraValue, ChunkedAnswersAreReadDecoded) {
  // The split value shows why decoding comes first: "1a" is 26 bytes, up to "revision=2", and "a"
  // is ten, ".10&200 OK", which together read 2.10. A partial body is read too: the size 500 means
  // 1280 bytes, yet the ten that came are enough, and the digits of the size line are not mistaken
  // for an HTTP error.
  const struct {
    const char* what;
    const char* model;
    const char* parameter;
    // The status of the final head decides whether the body is read at all: a 401 gives no value
    // even if the body holds a well-formed one, and an interim 100 before it changes nothing.
    std::string answer;
    // The named parameter needs its "&200 OK" inside the framed body. With a Content-Length of 33
    // (26 + 7) the value 3 is found; with 27 the body ends right after "&" and nothing is taken.
    std::string value;  // "keep": none
  } cases[] = {
      {"version across three chunks", "TK-P97", "GetVersion.cgi",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nVersio\r\n8\r\nn:2.10.3\r\n0\r\n\r\n", "2.10."},
      {"named value with the chunk's size inside", "TK-S10", "system.software.revision",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a\r\nsystem.software.revision=2\r\na\r\n.10&200 OK\r\n0\r\n\r\n",
       "2.10"},
      {"a version cut by the deadline", "TK-P97", "GetVersion.cgi",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\ne\r\nVersion:2.10.3", "2.10."},
      {"refused in the head", "TK-S10", "system.software.revision",
       "HTTP/1.1 401 Unauthorized\r\nTransfer-Encoding: chunked\r\n\r\n", "keep"},
      {"a chunk size of 500 is no failure", "TK-S10", "system.software.revision",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
       "1a\r\nsystem.software.revision=2\r\n500\r\n.10&200 OK",
       "2.10"},
      {"malformed sizes give nothing", "TK-S10", "system.software.revision",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nq\r\nsystem.software.revision=2&200 OK\r\n", "keep"},
      {"not chunked: read as it came", "TK-S10", "system.software.revision",
       "HTTP/1.1 200 OK\r\nContent-Length: 33\r\n\r\nsystem.software.revision=3&200 OK", "3"},
      {"nothing is read beyond an empty body", "TK-S10", "system.software.revision",
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nsystem.software.revision=BEYOND&200 OK", "keep"},
      {"nothing is read beyond the length", "TK-S10", "system.software.revision",
       "HTTP/1.1 200 OK\r\nContent-Length: 27\r\n\r\nsystem.software.revision=3&200 OK", "keep"},
      {"nothing is read beyond the last chunk", "TK-S10", "system.software.revision",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\nsystem.software.revision=BEYOND&200 OK",
       "keep"},
      {"nothing of a 204", "TK-S10", "system.software.revision",
       "HTTP/1.1 204 No Content\r\n\r\nsystem.software.revision=BEYOND&200 OK", "keep"},
      {"behind an interim head", "TK-S10", "system.software.revision",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 33\r\n\r\nsystem.software.revision=4&200 OK",
       "4"},
      {"refused behind an interim head", "TK-S10", "system.software.revision",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 401 Unauthorized\r\nContent-Length: 33\r\n\r\n"
       "system.software.revision=4&200 OK",
       "keep"},
      {"no framing: read to the end as before", "TK-S10", "system.software.revision",
       "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nsystem.software.revision=5&200 OK", "5"},
  };
  for (const auto& c : cases) {
    // Filled beforehand so that an untouched buffer can be told from an extracted value: when
    // there is none, ExtractCameraValue must leave the old text in place rather than empty it.
    char value[16] = "keep";
    // The answer goes in with its length and the buffer with its full 16 bytes, which must also
    // hold the NUL that the std::string below relies on.
    ExtractCameraValue(c.model, c.parameter, c.answer.data(), c.answer.size(), value, sizeof value);
    EXPECT_EQ(std::string(value), c.value) << c.what;
  }
}

}  // namespace
