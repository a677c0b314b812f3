// The reason named for a refused reply, and its agreement with the table,
// which reads replies by the same grammar.
#include <gtest/gtest.h>

#include <string>

#include "discovery/datagram_verdict.h"
#include "discovery/discovery_reply.h"

using namespace model;

using namespace discovery;

namespace {

// The bytes are held in a std::string because some datagrams contain a NUL, and the verdict takes
// a pointer with a length.
struct Case {
  std::string datagram;
  DatagramVerdict verdict;
};

std::vector<Case> Cases() {
  using V = DatagramVerdict;
  // Texts with a NUL need an explicit length, or the string would end there: 41 is 36 bytes up to
  // CR LF, the NUL and four more. An address of 15 characters is stored while one of 16 is
  // BadAddress, whatever its digits.
  return {
      {"system.id=TK-G6(192.168.0.10/24)&200 OK\r\n", V::Stored},
      {std::string("system.id=TK-G6(10.0.0.5/8)&200 OK\r\n\0junk", 41), V::Stored},
      {"system.id=TK-G6(A)(10.0.0.5/8)&200 OK\r\n", V::Stored},
      {"system.id=TK-G6(/24)&200 OK\r\n", V::Stored},
      {"system.id=TK-G6(10.0.0.5/ +24x) tail&200 OK\r\n", V::Stored},
      {"system.id=TK-G6(10.0.0.5/)&200 OK\r\n", V::Stored},
      {"system.id=TK-G6(192.168.100.100/24)&200 OK\r\n", V::Stored},
      {"system.id=TK-G6(192.168.0.10/24)&200 OK\n", V::Malformed},
      {"system.id=TK-G6(192.168.0.10/24)&200 OK\r\nX", V::Malformed},
      {"system.id=TK-G6(192.168.0.10/24)&200 OK\r\n&200 OK\r\n", V::Malformed},
      {"System.id=TK-G6(192.168.0.10/24)&200 OK\r\n", V::Malformed},
      {" system.id=TK-G6(192.168.0.10/24)&200 OK\r\n", V::Malformed},
      {"system.id=TK-G6 192.168.0.10/24)&200 OK\r\n", V::Malformed},
      {"system.id=TK-G6(192.168.0.10 24)&200 OK\r\n", V::Malformed},
      {"system.id=TK-G6(192.168.0.10/24&200 OK\r\n", V::Malformed},
      {"system.id=TK/G6(192.168.0.10 24)&200 OK\r\n", V::Malformed},
      {"system.id=&200 OK\r\n", V::Malformed},
      {"system.id", V::Malformed},
      {"junk", V::Malformed},
      {"system.id\r\n", V::Probe},
      {std::string("system.id\r\n\0", 12), V::Probe},
      {"system.id\r\nX", V::Malformed},
      {"system.id=TK-G6(192.168.100.1000/24)&200 OK\r\n", V::BadAddress},
      {"system.id=TK-G6(10.77.250.123456/16)&200 OK\r\n", V::BadAddress},
      {"system.id=TK-G6(10.0.0.5/33)&200 OK\r\n", V::BadPrefix},
      {"system.id=TK-G6(10.0.0.5/-1)&200 OK\r\n", V::BadPrefix},
      {"system.id=TK-G6(10.0.0.5/99999999999)&200 OK\r\n", V::BadPrefix},
      {std::string(1025, 'x'), V::TooLong},
      {"", V::Empty},
  };
}

TEST(ReplyVerdict, NamesTheStepThatRefuses) {
  // The casts make a mismatch print as two plain numbers.
  for (const Case& c : Cases())
    EXPECT_EQ(static_cast<int>(ReplyTextVerdict(c.datagram.data(), c.datagram.size())), static_cast<int>(c.verdict))
        << c.datagram;
}

// Every case, and every case with one byte changed or cut, is accepted by
// the verdict exactly when the table takes it.
TEST(ReplyVerdict, AgreesWithTheTable) {
  // These 16 bytes are the grammar's separators, some digits, signs, line ends and both cases of
  // the first letter. The NUL is added as a char because inside the literal it would end the
  // string.
  const std::string alphabet = std::string("&()/ 0123-+") + '\0' + "\r\nsS";
  for (const Case& c : Cases()) {
    std::vector<std::string> variants = {c.datagram};
    // Each position gives one cut and 16 replacements, so the four bytes of "junk" make 1 + 4 * 17
    // = 69 variants. The size test leaves the 1025-byte case with its unchanged text alone, which
    // would otherwise grow to over 17000.
    for (size_t i = 0; i < c.datagram.size() && c.datagram.size() <= 1024; ++i) {
      variants.push_back(c.datagram.substr(0, i));
      for (const char a : alphabet) {
        std::string v = c.datagram;
        v[i] = a;
        variants.push_back(v);
      }
    }
    for (const std::string& v : variants) {
      // The cut at position 0 is empty, as is one case; the verdict for empty input is checked in
      // the test before.
      if (v.empty()) continue;
      // A new zeroed table for each text keeps earlier replies from influencing the result.
      DeviceTable table{};
      // Only acceptance is compared, so a differing reason for refusal does not fail here.
      const bool stored = StoreReply(table, v.data(), v.size()) == StoreResult::Stored;
      EXPECT_EQ(ReplyTextVerdict(v.data(), v.size()) == DatagramVerdict::Stored, stored) << v;
    }
  }
}

}  // namespace
