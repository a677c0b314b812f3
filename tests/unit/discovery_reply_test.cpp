/*
 * Builds reply datagrams as strings, feeds them to StoreReply, ParseDiscoveryReply and
 * ReadDecimalPrefix, and compares result codes and table bytes with what is expected. Two
 * parameterised suites run lists of cases: ReplyGrammar puts one datagram into an empty table,
 * while StoreSequence feeds several into the same table, so their order decides what a later one
 * meets. The prefix reader is measured against the C library's strtol. The last tests fill the
 * table through StoreNth, which also names a sender, and check which replies can still replace an
 * entry.
 */
#include "discovery/discovery_reply.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace model;

using namespace discovery;

namespace {

const std::string kStatus = "&200 OK\r\n";

std::string Reply(const std::string& body) { return body + kStatus; }

// A reply whose status lies at the very end of a datagram of `total` bytes:
// blanks fill the tail between ")" and "&".
std::string PaddedReply(const std::string& body, std::size_t total) {
  // The total must be at least the body plus the nine status bytes; below that the unsigned
  // subtraction would wrap to a huge count. A 27-byte body and a total of 1024 give 1024 - 27 - 9
  // = 988 blanks.
  std::string text = body;
  text.append(total - body.size() - kStatus.size(), ' ');
  return text + kStatus;
}

// Looks at raw bytes rather than fields, so text left behind a NUL or a value in a field that no
// test names still counts as not zero.
bool IsAllZero(const DeviceEntry& entry) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&entry);
  for (std::size_t i = 0; i < sizeof entry; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// Stores `datagram` from a heap block of exactly its size, so a read past the
// end shows under the address sanitizer.
StoreResult Store(DeviceTable& table, const std::string& datagram) {
  // The block has no NUL after the datagram, so code that searched for one instead of using the
  // length would run off the end. No sender is passed here; tests that depend on one use StoreNth
  // or call StoreReply directly.
  std::unique_ptr<char[]> block(new char[datagram.size()]);
  std::memcpy(block.get(), datagram.data(), datagram.size());
  return StoreReply(table, block.get(), datagram.size());
}

std::unique_ptr<DeviceTable> EmptyTable() { return std::make_unique<DeviceTable>(); }

const char* ResultName(StoreResult r) {
  // Without a default label, compilers that check switches over enums can warn when StoreResult
  // gains a value that is missing here.
  switch (r) {
    case StoreResult::Stored:
      return "Stored";
    case StoreResult::Rejected:
      return "Rejected";
    case StoreResult::Duplicate:
      return "Duplicate";
    case StoreResult::TableFull:
      return "TableFull";
    case StoreResult::Dropped:
      return "Dropped";
  }
  return "?";
}

TEST(DiscoveryProbe, IsElevenBytesWithoutNul) {
  // Asserted first because the memcmp below reads eleven bytes and would run past the end of a
  // shorter probe.
  ASSERT_EQ(kDiscoveryProbeLength, 11u);
  const unsigned char expected[] = {0x73, 0x79, 0x73, 0x74, 0x65, 0x6D, 0x2E, 0x69, 0x64, 0x0D, 0x0A};
  EXPECT_EQ(std::memcmp(kDiscoveryProbe, expected, sizeof expected), 0);
  EXPECT_EQ(kDiscoveryPort, 80);
  EXPECT_STREQ(kBroadcastAddress, "255.255.255.255");
  EXPECT_STREQ(kProbeGroupAddress, "239.0.255.255");
  EXPECT_STREQ(kReplyGroupAddress, "239.0.255.254");
}

// ---------------------------------------------------------------------------
// The reply grammar, one datagram into an empty table.

struct ReplyCase {
  // Becomes part of the gtest name, so it must be unique in the list and hold just letters, digits
  // and underscores.
  const char* name;
  std::string datagram;
  bool accepted;
  std::string model;
  std::string address;
  std::int32_t prefix;
};

std::vector<ReplyCase> ReplyCases() {
  const std::string example = Reply("system.id=TK-G6(192.168.0.10/24)");
  // Longer than the model field takes: 31 bytes are kept, the rest is cut, and the reply is still
  // accepted. An address is not cut: 15 bytes fit, and 16 make the reply rejected.
  const std::string model40(40, 'M');
  // The text ends at the first NUL or at the datagram's end, and the status must be its last
  // bytes. Junk behind a NUL is therefore accepted, but one further byte without a NUL is not.
  // Strings with an embedded NUL need an explicit length, since a plain literal would stop there:
  // 32 body bytes, 7 of "&200 OK", the NUL and CR LF make 42. Prefixes from 0 to 32 pass, and one
  // without digits counts as 0.
  return {
      {"Example", example, true, "TK-G6", "192.168.0.10", 24},
      {"OnlyLineFeedAfterStatus", "system.id=TK-G6(192.168.0.10/24)&200 OK\n", false, "", "", 0},
      {"OnlyCarriageReturnAfterStatus", "system.id=TK-G6(192.168.0.10/24)&200 OK\r", false, "", "", 0},
      {"FurtherLineAfterStatus", example + "X", false, "", "", 0},
      {"EmptyFurtherLine", example + "\r\n", false, "", "", 0},
      {"OtherStatus", "system.id=TK-G6(192.168.0.10/24)&404 NF\r\n", false, "", "", 0},
      {"LowerCaseStatus", "system.id=TK-G6(192.168.0.10/24)&200 ok\r\n", false, "", "", 0},
      {"NulThenJunk", example + std::string("\0&&((//))junk", 13), true, "TK-G6", "192.168.0.10", 24},
      {"NulInsideStatus", std::string("system.id=TK-G6(192.168.0.10/24)&200 OK\0\r\n", 42), false, "", "", 0},
      {"CapitalKeyword", Reply("System.id=TK-G6(192.168.0.10/24)"), false, "", "", 0},
      {"SpaceBeforeKeyword", Reply(" system.id=TK-G6(192.168.0.10/24)"), false, "", "", 0},
      {"KeywordWithoutEquals", Reply("system.id TK-G6(192.168.0.10/24)"), false, "", "", 0},
      {"BodyShorterThanKeyword", Reply("system.i"), false, "", "", 0},
      {"KeywordOnly", Reply("system.id="), false, "", "", 0},
      {"StatusOnly", kStatus, false, "", "", 0},
      {"NoAmpersand", "system.id=TK-G6(192.168.0.10/24)200 OK\r\n", false, "", "", 0},
      {"SecondAmpersandAfterFirst", example + "&", false, "", "", 0},
      {"AmpersandInModel", Reply("system.id=TK&G6(192.168.0.10/24)"), false, "", "", 0},
      {"ParenthesisedModel", Reply("system.id=TK-G6(A)(10.0.0.5/8)"), true, "TK-G6(A)", "10.0.0.5", 8},
      {"ModelHoldsParenSlashClose", Reply("system.id=A(b/c)d/(10.0.0.1/16)"), true, "A(b/c)d/", "10.0.0.1", 16},
      {"AddressHoldsSlash", Reply("system.id=M(10.0/0.1/16)"), true, "M", "10.0/0.1", 16},
      {"EmptyModel", Reply("system.id=(10.0.0.1/16)"), true, "", "10.0.0.1", 16},
      {"NoOpenParen", Reply("system.id=TK-G6 10.0.0.1/24)"), false, "", "", 0},
      {"ParenAfterClose", Reply("system.id=M(10.0.0.1/24)(x"), false, "", "", 0},
      {"NoSlashAfterParen", Reply("system.id=M/(10.0.0.1 24)"), false, "", "", 0},
      {"NoCloseAfterSlash", Reply("system.id=TK-G6(10.0.0.5/24"), false, "", "", 0},
      {"CloseOnlyBeforeSlash", Reply("system.id=TK-G6(10.0.0.5)/24"), false, "", "", 0},
      {"SlashInTail", Reply("system.id=M(10.0.0.1/24) a/b"), false, "", "", 0},
      {"FirstCloseEndsPrefix", Reply("system.id=M(10.0.0.1/8)9)"), true, "M", "10.0.0.1", 8},
      {"TailIgnored", Reply("system.id=TK-G6(10.0.0.5/8) extra"), true, "TK-G6", "10.0.0.5", 8},
      {"EmptyAddress", Reply("system.id=TK-G6(/24)"), true, "TK-G6", "", 24},
      {"Address15Bytes", Reply("system.id=TK-G6(192.168.100.100/24)"), true, "TK-G6", "192.168.100.100", 24},
      {"Address16Bytes", Reply("system.id=TK-G6(192.168.100.1000/24)"), false, "", "", 0},
      {"AddressNotDotted", Reply("system.id=TK-G6(camera-7/24)"), true, "TK-G6", "camera-7", 24},
      {"Model31Bytes", Reply("system.id=" + model40.substr(0, 31) + "(10.0.0.1/24)"), true, model40.substr(0, 31),
       "10.0.0.1", 24},
      {"Model32BytesCut", Reply("system.id=" + model40.substr(0, 32) + "(10.0.0.1/24)"), true, model40.substr(0, 31),
       "10.0.0.1", 24},
      {"Model40BytesCut", Reply("system.id=" + model40 + "(10.0.0.1/24)"), true, model40.substr(0, 31), "10.0.0.1", 24},
      {"ModelHighBytesKept", Reply("system.id=\xff\x80\x01(10.0.0.1/24)"), true, "\xff\x80\x01", "10.0.0.1", 24},
      {"PrefixEmpty", Reply("system.id=TK-G6(10.0.0.5/)"), true, "TK-G6", "10.0.0.5", 0},
      {"PrefixLeadingSpace", Reply("system.id=TK-G6(10.0.0.5/ 24)"), true, "TK-G6", "10.0.0.5", 24},
      {"PrefixLeadingPlus", Reply("system.id=TK-G6(10.0.0.5/+24)"), true, "TK-G6", "10.0.0.5", 24},
      {"PrefixTrailingLetters", Reply("system.id=TK-G6(10.0.0.5/24abc)"), true, "TK-G6", "10.0.0.5", 24},
      {"PrefixAllWhiteSpace", Reply("system.id=TK-G6(10.0.0.5/\t\n\v\f\r 7)"), true, "TK-G6", "10.0.0.5", 7},
      {"PrefixZero", Reply("system.id=TK-G6(10.0.0.5/0)"), true, "TK-G6", "10.0.0.5", 0},
      {"PrefixMinusZero", Reply("system.id=TK-G6(10.0.0.5/-0)"), true, "TK-G6", "10.0.0.5", 0},
      {"Prefix32", Reply("system.id=TK-G6(10.0.0.5/32)"), true, "TK-G6", "10.0.0.5", 32},
      {"Prefix33", Reply("system.id=TK-G6(10.0.0.5/33)"), false, "", "", 0},
      {"PrefixMinusOne", Reply("system.id=TK-G6(10.0.0.5/-1)"), false, "", "", 0},
      {"PrefixHex", Reply("system.id=TK-G6(10.0.0.5/0x10)"), true, "TK-G6", "10.0.0.5", 0},
      {"PrefixLeadingZeros", Reply("system.id=TK-G6(10.0.0.5/0000000000000000000000024)"), true, "TK-G6", "10.0.0.5",
       24},
      // 2^32 + 24 would wrap to 24 in a 32-bit reader that does not clamp.
      {"PrefixHugeWrapsNot", Reply("system.id=TK-G6(10.0.0.5/4294967320)"), false, "", "", 0},
      {"PrefixHugeNegative", Reply("system.id=TK-G6(10.0.0.5/-99999999999999999999)"), false, "", "", 0},
      {"PrefixDoubleSign", Reply("system.id=TK-G6(10.0.0.5/--1)"), true, "TK-G6", "10.0.0.5", 0},
      {"PrefixNoBreakSpaceIsNoSpace",
       Reply("system.id=TK-G6(10.0.0.5/\xa0"
             "24)"),
       true, "TK-G6", "10.0.0.5", 0},
      {"FullLength1024NoNul", PaddedReply("system.id=TK-G6(10.0.0.5/8)", 1024), true, "TK-G6", "10.0.0.5", 8},
      {"Length1024Junk", std::string(1024, 'x'), false, "", "", 0},
  };
}

class ReplyGrammar : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyGrammar, StoresOrRejects) {
  const ReplyCase& c = GetParam();
  auto table = EmptyTable();
  const StoreResult result = Store(*table, c.datagram);
  // The lowest free entry of an empty table is index 0, so an accepted reply must land there; the
  // closing loop checks that the others were not touched.
  const DeviceEntry& entry = table->entries[0];
  if (c.accepted) {
    ASSERT_EQ(result, StoreResult::Stored) << ResultName(result);
    EXPECT_EQ(entry.inUse, 1);
    EXPECT_EQ(std::string(entry.model), c.model);
    EXPECT_EQ(std::string(entry.ipAddress), c.address);
    EXPECT_EQ(entry.prefixLength, c.prefix);
    for (const auto& part : entry.versionParts) EXPECT_EQ(part[0], '\0');
  } else {
    EXPECT_EQ(result, StoreResult::Rejected) << ResultName(result);
    // The entry must still be free. Its other bytes are not checked, because a later store clears
    // the entry before filling it, as FreeEntryIsZeroedBeforeFilling shows.
    EXPECT_EQ(entry.inUse, 0);
  }
  for (int i = 1; i < kMaxDevices; ++i) ASSERT_TRUE(IsAllZero(table->entries[i])) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplyGrammar, testing::ValuesIn(ReplyCases()),
                         [](const testing::TestParamInfo<ReplyCase>& param) { return std::string(param.param.name); });

TEST(ReplyText, ExampleIs41Bytes) { EXPECT_EQ(Reply("system.id=TK-G6(192.168.0.10/24)").size(), 41u); }

TEST(ReplyText, ParserReadsOnlyTheGivenLength) {
  // The text given is "...&200 OK\r"; the "\n" beyond it must not count.
  const std::string full = Reply("system.id=TK-G6(10.0.0.5/8)");
  DeviceEntry entry{};
  // The full text has 27 + 9 = 36 bytes and the parser is told 35, although the last byte is there
  // in memory. A parser that looked beyond its length would accept it.
  EXPECT_FALSE(ParseDiscoveryReply(full.data(), full.size() - 1, entry));
  entry = DeviceEntry{};
  EXPECT_TRUE(ParseDiscoveryReply(full.data(), full.size(), entry));
}

// The receive buffer holds exactly 1024 bytes: whatever lies after it is no
// part of the datagram.
TEST(StoreReplyLength, NeverReadsPastTheDatagram) {
  const std::string body = "system.id=TK-G6(10.0.0.5/8)";
  // One byte more than a reply may have, so that the "\n" really exists behind the first 1024
  // bytes. StoreReply is called on this memory directly, since Store would copy the datagram into
  // a block that ends with it.
  std::vector<char> memory(1025);
  const std::string full = PaddedReply(body, 1025);  // "...&200 OK\r\n" in 1025 bytes
  std::memcpy(memory.data(), full.data(), full.size());
  auto table = EmptyTable();
  // The first 1024 bytes end in "&200 OK\r"; the "\n" after them is not read.
  EXPECT_EQ(StoreReply(*table, memory.data(), 1024), StoreResult::Rejected);
  EXPECT_EQ(table->entries[0].inUse, 0);
  // A datagram over 1024 bytes is no reply, even one whose text is valid.
  EXPECT_EQ(StoreReply(*table, memory.data(), 1025), StoreResult::Rejected);
  // 36 bytes of valid reply and 1064 zero bytes make 1100. The limit applies to the datagram, not
  // to the text before the NUL, so this is rejected while its first 1024 bytes are stored.
  std::string shortThenPad = Reply(body) + std::string(1100 - Reply(body).size(), '\0');
  EXPECT_EQ(Store(*table, shortThenPad), StoreResult::Rejected);
  EXPECT_EQ(Store(*table, shortThenPad.substr(0, 1024)), StoreResult::Stored);
  // An empty datagram is refused as well.
  EXPECT_EQ(StoreReply(*table, memory.data(), 0), StoreResult::Rejected);
}

// ---------------------------------------------------------------------------
// The prefix reader against the C library's strtol, clamped to 32 bits.

std::int32_t StrtolClamped(const std::string& text) {
  const std::string terminated = text;  // c_str() adds the NUL
  errno = 0;
  const long value = std::strtol(terminated.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

TEST(PrefixReader, MatchesStrtolOnOddTexts) {
  // strtol asks the locale what white space is. In the "C" locale the bytes 0xA0 and 0x85 are not,
  // so a text that starts with one of them reads as 0 even if a digit follows.
  std::setlocale(LC_ALL, "C");
  // Literals such as "\xa0" "5" are split because a hex escape swallows the hex digits that follow
  // it; joined, the 5 would become part of the escape.
  const std::vector<std::string> texts = {
      "",
      " ",
      "\t",
      "24",
      " 24",
      "\t24",
      "+24",
      "-24",
      "24abc",
      "abc24",
      "--1",
      "+-1",
      "-+1",
      "++1",
      "- 1",
      "+",
      "-",
      "0x10",
      "0X1f",
      "010",
      "0",
      "-0",
      "+0",
      " \v\f\r\n 7",
      "7 ",
      "1 2",
      "2147483647",
      "2147483648",
      "-2147483648",
      "-2147483649",
      "4294967296",
      "4294967320",
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775809",
      "99999999999999999999999999999999",
      "-99999999999999999999999999999999",
      "000000000000000000000000000000032",
      "\xa0"
      "5",
      "\x85"
      "5",
      "3\xff",
      "1e3",
      "1.5",
      "٣",
      "\x01"
      "5",
      std::string("\0"
                  "5",
                  2),
  };
  for (const std::string& text : texts) {
    // strtol stops at an embedded NUL; so does the reader when given the
    // length up to it.
    const std::size_t length = std::strlen(text.c_str());
    EXPECT_EQ(ReadDecimalPrefix(text.data(), length), StrtolClamped(text)) << "text \"" << text << "\"";
  }
}

TEST(PrefixReader, MatchesStrtolOnGeneratedTexts) {
  std::setlocale(LC_ALL, "C");
  // Contains no NUL, so strtol sees the whole text and text.size() is the matching length for the
  // reader.
  const char alphabet[] =
      " \t\n\v\f\r+-0123456789x\xa0"
      "a";
  // The fixed seed repeats the same texts on each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 random(20240601u);
  // The bounds are inclusive and sizeof counts the terminating NUL. With 21 characters sizeof is
  // 22 and the highest index is 20, the final "a"; sizeof - 1 would let the NUL in.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  // Up to 24 characters, so a run of digits can exceed the 32-bit range and even the 19 digits of
  // a 64-bit long.
  std::uniform_int_distribution<int> size(0, 24);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = size(random); n > 0; --n) text.push_back(alphabet[pick(random)]);
    ASSERT_EQ(ReadDecimalPrefix(text.data(), text.size()), StrtolClamped(text)) << "text \"" << text << "\"";
  }
}

TEST(PrefixReader, StopsAtTheGivenLength) {
  // Digits beyond the given length must not be read: length 2 gives 12 although a 3 follows.
  const char digits[] = {'1', '2', '3', '4', '5'};  // no NUL
  EXPECT_EQ(ReadDecimalPrefix(digits, 2), 12);
  EXPECT_EQ(ReadDecimalPrefix(digits, 5), 12345);
  EXPECT_EQ(ReadDecimalPrefix(digits, 0), 0);
  const char sign[] = {'-'};
  EXPECT_EQ(ReadDecimalPrefix(sign, 1), 0);
}

// ---------------------------------------------------------------------------
// StoreReply: the lowest free entry, duplicates, the full table.

struct Expected {
  const char* model;
  const char* address;
  std::int32_t prefix;
};

struct SequenceCase {
  const char* name;
  std::vector<std::string> datagrams;
  // One result for each datagram in the same order; the test asserts equal sizes before it indexes
  // both lists with one counter.
  std::vector<StoreResult> results;
  std::vector<Expected> table;  // the entries in use afterwards, from index 0
};

std::vector<SequenceCase> SequenceCases() {
  using R = StoreResult;
  return {
      {"LeadingZerosMakeAnotherCamera",
       {Reply("system.id=A(192.168.0.5/24)"), Reply("system.id=B(192.168.000.5/24)")},
       {R::Stored, R::Stored},
       {{"A", "192.168.0.5", 24}, {"B", "192.168.000.5", 24}}},
      {"SameAddressOtherModelKeepsFirst",
       {Reply("system.id=TK-S10(10.0.0.7/24)"), Reply("system.id=TK-R353(10.0.0.7/16)")},
       {R::Stored, R::Duplicate},
       {{"TK-S10", "10.0.0.7", 24}}},
      {"CaseOfLettersCounts",
       {Reply("system.id=A(cam-a/8)"), Reply("system.id=B(CAM-A/8)"), Reply("system.id=C(cam-a/8)")},
       {R::Stored, R::Stored, R::Duplicate},
       {{"A", "cam-a", 8}, {"B", "CAM-A", 8}}},
      {"EmptyAddressTwice",
       {Reply("system.id=A(/24)"), Reply("system.id=B(/8)")},
       {R::Stored, R::Duplicate},
       {{"A", "", 24}}},
      {"DuplicateOfAnOlderEntry",
       {Reply("system.id=A(10.0.0.1/8)"), Reply("system.id=B(10.0.0.2/8)"), Reply("system.id=C(10.0.0.1/8)")},
       {R::Stored, R::Stored, R::Duplicate},
       {{"A", "10.0.0.1", 8}, {"B", "10.0.0.2", 8}}},
      {"RejectedLeavesTheSameFreeEntry",
       {Reply("system.id=A(10.0.0.1/8)"), "garbage", Reply("system.id=B(10.0.0.2/8)")},
       {R::Stored, R::Rejected, R::Stored},
       {{"A", "10.0.0.1", 8}, {"B", "10.0.0.2", 8}}},
      {"FreedDuplicateEntryReused",
       {Reply("system.id=A(10.0.0.1/8)"), Reply("system.id=A2(10.0.0.1/9)"), Reply("system.id=B(10.0.0.2/8)")},
       {R::Stored, R::Duplicate, R::Stored},
       {{"A", "10.0.0.1", 8}, {"B", "10.0.0.2", 8}}},
      {"DuplicateAfterRejected",
       {Reply("system.id=A(10.0.0.1/8)"), Reply("system.id=A(10.0.0.1/33)"), Reply("system.id=Z(10.0.0.1/1)")},
       {R::Stored, R::Rejected, R::Duplicate},
       {{"A", "10.0.0.1", 8}}},
  };
}

class StoreSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(StoreSequence, KeepsTheTableUnbrokenAndUnique) {
  const SequenceCase& c = GetParam();
  ASSERT_EQ(c.datagrams.size(), c.results.size());
  auto table = EmptyTable();
  for (std::size_t i = 0; i < c.datagrams.size(); ++i) {
    // The table carries over from one datagram to the next. EXPECT lets the remaining datagrams
    // run after a wrong result, so the final table is still compared.
    const StoreResult result = Store(*table, c.datagrams[i]);
    EXPECT_EQ(result, c.results[i]) << "datagram " << i << " gave " << ResultName(result);
  }
  for (std::size_t i = 0; i < c.table.size(); ++i) {
    const DeviceEntry& entry = table->entries[i];
    EXPECT_EQ(entry.inUse, 1) << i;
    EXPECT_STREQ(entry.model, c.table[i].model) << i;
    EXPECT_STREQ(entry.ipAddress, c.table[i].address) << i;
    EXPECT_EQ(entry.prefixLength, c.table[i].prefix) << i;
  }
  // Everything after the run in use is free and, after a duplicate was
  // dropped, zero again.
  for (std::size_t i = c.table.size(); i < static_cast<std::size_t>(kMaxDevices); ++i) {
    EXPECT_TRUE(IsAllZero(table->entries[i])) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreSequence, testing::ValuesIn(SequenceCases()),
                         [](const testing::TestParamInfo<SequenceCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(StoreReplyEntry, FreeEntryIsZeroedBeforeFilling) {
  auto table = EmptyTable();
  DeviceEntry& stale = table->entries[0];
  // With inUse set back to 0 the entry looks free, but its other bytes are X. A store that wrote
  // just its own texts would leave X bytes behind their NULs, which the memcmp at the end would
  // find.
  std::memset(&stale, 'X', sizeof stale);
  stale.inUse = 0;
  ASSERT_EQ(Store(*table, Reply("system.id=TK-G6(10.0.0.5/8)")), StoreResult::Stored);
  DeviceEntry expected{};
  expected.inUse = 1;
  std::strcpy(expected.model, "TK-G6");
  std::strcpy(expected.ipAddress, "10.0.0.5");
  expected.prefixLength = 8;
  EXPECT_EQ(std::memcmp(&stale, &expected, sizeof expected), 0);
}

TEST(StoreReplyEntry, DuplicateComparesOnlyTheAddressText) {
  // Bytes after the NUL of an older entry's address (left by a stale record)
  // do not make it another address.
  auto table = EmptyTable();
  ASSERT_EQ(Store(*table, Reply("system.id=A(10.0.0.1/8)")), StoreResult::Stored);
  std::memset(table->entries[0].ipAddress + 9, 'Q', sizeof table->entries[0].ipAddress - 9);
  table->entries[0].ipAddress[8] = '\0';
  EXPECT_EQ(Store(*table, Reply("system.id=B(10.0.0.1/8)")), StoreResult::Duplicate);
}

// Different for each n from 0 to 65535, so the numbers used in the tests do not collide. For
// example, 1000 is 3 * 256 + 232 and becomes 10.0.3.232.
std::string NthAddress(int n) { return "10.0." + std::to_string(n / 256) + "." + std::to_string(n % 256); }
std::string NthReply(int n) { return Reply("system.id=TK-G6(" + NthAddress(n) + "/24)"); }

// The n-th camera's reply, sent by that camera itself on the link.
StoreResult StoreNth(DeviceTable& table, int n, const std::string& sender = "") {
  const std::string datagram = NthReply(n);
  // inet_addr gives network byte order, the form in which an entry keeps senderAddress. With an
  // empty sender the reply names its own source; another sender makes it a reply about somebody
  // else, which a full table can later give up.
  return StoreReply(table, datagram.data(), datagram.size(),
                    inet_addr((sender.empty() ? NthAddress(n) : sender).c_str()), SenderReach::OnLink);
}

TEST(StoreReplyFull, TableFullForAnyDatagramAndTableUnchanged) {
  auto table = EmptyTable();
  for (int i = 0; i < kMaxDevices; ++i) {
    ASSERT_EQ(StoreNth(*table, i), StoreResult::Stored) << i;
    ASSERT_EQ(table->entries[i].inUse, 1);
  }
  const DeviceTable before = *table;
  const std::vector<std::string> datagrams = {
      NthReply(kMaxDevices),      // a new camera
      NthReply(0),                // a known camera again
      NthReply(kMaxDevices - 1),  // the last one stored
      "garbage",                  // malformed
      std::string(1024, '&'),     // malformed, full length
      std::string(2000, 'x'),     // too long
  };
  for (const std::string& datagram : datagrams) {
    // The entries here all name their own senders, so none can be replaced and the answer is
    // TableFull whatever the datagram holds: new, repeated, malformed or too long.
    EXPECT_EQ(Store(*table, datagram), StoreResult::TableFull) << datagram.substr(0, 40);
  }
  EXPECT_EQ(std::memcmp(&before, table.get(), sizeof before), 0);
}

TEST(StoreReplyFull, DuplicateIntoTheLastEntryLeavesRoomForOneMore) {
  auto table = EmptyTable();
  for (int i = 0; i < kMaxDevices - 1; ++i) ASSERT_EQ(StoreNth(*table, i), StoreResult::Stored);
  // The duplicate must leave the one remaining entry free; if it stayed in use, camera 1000 below
  // would find the table full.
  EXPECT_EQ(StoreNth(*table, 7), StoreResult::Duplicate);
  EXPECT_EQ(table->entries[kMaxDevices - 1].inUse, 0);
  EXPECT_EQ(StoreNth(*table, 1000), StoreResult::Stored);
  EXPECT_STREQ(table->entries[kMaxDevices - 1].ipAddress, "10.0.3.232");
  EXPECT_EQ(StoreNth(*table, 1001), StoreResult::TableFull);
}

// A full table that holds replies naming other addresses than their senders':
// nothing ends the search, and only a reply naming its own sender, for an
// address not yet listed, gets in, in the place of the latest such entry.
TEST(StoreReplyFull, RepliesNamingOtherAddressesGiveWayToCamerasThatAnswerThemselves) {
  auto table = EmptyTable();
  const std::string liar = "10.9.9.9";
  // Entries 0..99 answered themselves, 100..254 were named by the liar, and
  // entry 50 came with an unknown sender (0): it named no sender of its own.
  for (int i = 0; i < kMaxDevices; ++i) ASSERT_EQ(StoreNth(*table, i, i >= 100 ? liar : ""), StoreResult::Stored);
  table->entries[50].senderAddress = 0;

  // The cases share one table and depend on their order. The first takes the last entry, which
  // then answers for itself, so the second gets the one before it. The repeat of 1000 is a repeat
  // because the first case stored it. Address 120 is already listed through the liar, so even its
  // own camera is dropped.
  const struct {
    const char* what;
    std::string datagram;
    std::string sender;
    StoreResult result;
    int place;  // the entry it took, or -1
  } cases[] = {
      {"a camera answering itself", NthReply(1000), NthAddress(1000), StoreResult::Stored, kMaxDevices - 1},
      {"the next one takes the next latest", NthReply(1001), NthAddress(1001), StoreResult::Stored, kMaxDevices - 2},
      {"a reply naming another address", NthReply(1002), liar, StoreResult::Dropped, -1},
      {"a repeat of a listed camera", NthReply(1000), NthAddress(1000), StoreResult::Dropped, -1},
      {"an address a lie already holds", NthReply(120), NthAddress(120), StoreResult::Dropped, -1},
      {"no reply at all", "garbage", NthAddress(1003), StoreResult::Dropped, -1},
  };
  for (const auto& c : cases) {
    const DeviceTable before = *table;
    // StoreReply reports through this which entry it filled; after a dropped reply it must read
    // -1.
    int place = -1;
    EXPECT_EQ(StoreReply(*table, c.datagram.data(), c.datagram.size(), inet_addr(c.sender.c_str()), SenderReach::OnLink,
                         &place),
              c.result)
        << c.what;
    EXPECT_EQ(place, c.place) << c.what;
    if (c.place >= 0) {
      EXPECT_TRUE(IsAnsweringAddress(table->entries[c.place])) << c.what;
      EXPECT_EQ(table->entries[c.place].senderReach, SenderReach::OnLink) << c.what;
    } else {
      EXPECT_EQ(std::memcmp(&before, table.get(), sizeof before), 0) << c.what;
    }
  }

  // Once every lie has given way, the full table ends the search as before:
  // the entries named by the liar, then entry 50, are replaced in turn.
  for (int n = 2000; n < 2000 + (kMaxDevices - 100 - 2) + 1; ++n)
    ASSERT_EQ(StoreNth(*table, n), StoreResult::Stored) << n;
  // As the latest replaceable entry goes first, entry 50, the lowest of them, falls to the loop's
  // final number.
  EXPECT_EQ(table->entries[50].senderAddress, inet_addr(NthAddress(2000 + kMaxDevices - 100 - 2).c_str()));
  EXPECT_EQ(StoreNth(*table, 3000), StoreResult::TableFull);
}

}  // namespace
