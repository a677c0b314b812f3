#include "camera/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/camera_exchange.h"

using namespace model;

using namespace camera;

namespace {

struct Base64Case {
  std::string input;
  const char* encoded;
};

const Base64Case kCases[] = {
    // RFC 4648, section 10.
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    // Credentials of 6, 7 and 8 bytes: no pad, "==", "=".
    {"admin:", "YWRtaW46"},
    {"admin:a", "YWRtaW46YQ=="},
    {"admin:ab", "YWRtaW46YWI="},
    // Bytes of 128 and above are taken unsigned.
    {"\x80", "gA=="},
    {"\xff\xfe\xfd", "//79"},
    {"\xe6\x97\xa5\xe6\x9c\xac", "5pel5pys"},  // a Japanese password, UTF-8
    {"admin:\x81\x40", "YWRtaW46gUA="},        // a Shift-JIS byte pair
};

TEST(EncodeBase64, TableOfVectors) {
  for (const Base64Case& c : kCases) {
    // Room for the text plus guard bytes that must stay untouched.
    char output[64];
    std::memset(output, '#', sizeof output);
    const size_t length = Base64EncodedLength(c.input.size());
    EXPECT_EQ(EncodeBase64(c.input.c_str(), output), output);
    EXPECT_STREQ(output, c.encoded) << c.input;
    EXPECT_EQ(std::strlen(c.encoded), length);
    EXPECT_EQ(output[length + 1], '#') << "wrote past the zero byte for " << c.input;
  }
}

TEST(EncodeBase64, AllHighBytes) {
  std::string input;
  for (int b = 128; b < 256; ++b) input.push_back(static_cast<char>(b));
  std::vector<char> output(Base64EncodedLength(input.size()) + 1);
  EXPECT_STREQ(EncodeBase64(input.c_str(), output.data()),
            "gIGCg4SFhoeIiYqLjI2Oj5CRkpOUlZaXmJmam5ydnp+goaKjpKWmp6ipqqusra6vsLGys7S1tre4ubq7vL2+v8DBwsPExcbHyMnKy8zN"
            "zs/Q0dLT1NXW19jZ2tvc3d7f4OHi4+Tl5ufo6err7O3u7/Dx8vP09fb3+Pn6+/z9/v8=");
}

TEST(EncodeBase64, TextEndsAtItsFirstZeroByte) {
  char output[16];
  EXPECT_STREQ(EncodeBase64("ab\0cd", output), "YWI=");
}

TEST(EncodeCredentials, SizedFromThePassword) {
  // 93 characters: 99 bytes of credentials, 132 characters without a pad.
  std::string expected93 = "YWRtaW46";
  for (int i = 0; i < 31; ++i) expected93 += "eHh4";
  EXPECT_EQ(EncodeCredentials(std::string(93, 'x').c_str()).text(), expected93);
  EXPECT_EQ(expected93.size(), 132u);

  // Longer passwords are not cut: the camera gets the password typed.
  const std::string long300(300, 'y');
  const std::string credentials = "admin:" + long300;
  std::vector<char> encoded(Base64EncodedLength(credentials.size()) + 1);
  EXPECT_EQ(EncodeCredentials(long300.c_str()).text(), EncodeBase64(credentials.c_str(), encoded.data()));

  EXPECT_EQ(EncodeCredentials("").text(), "YWRtaW46");
  EXPECT_EQ(EncodeCredentials("secret").text(), "YWRtaW46c2VjcmV0");
}

}  // namespace
