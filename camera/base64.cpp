/*
 * Encodes text three bytes at a time into four characters, padding a shorter last group. The
 * length comes from strlen, and the output size is not checked here.
 */
#include "camera/base64.h"

#include <cstring>

namespace camera {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes the encoding of `length` bytes at `input` and a zero byte after it.
void Encode(const unsigned char* input, size_t length, char* output) {
  size_t i = 0;
  // "Man" (77, 97, 110) gives indexes 19, 22, 5, 46: "TWFu".
  for (; i + 3 <= length; i += 3) {
    const unsigned b0 = input[i], b1 = input[i + 1], b2 = input[i + 2];
    *output++ = kAlphabet[b0 / 4];
    *output++ = kAlphabet[(b0 % 4) * 16 + b1 / 16];
    *output++ = kAlphabet[(b1 % 16) * 4 + b2 / 64];
    *output++ = kAlphabet[b2 % 64];
  }
  const size_t rest = length - i;
  // A lone "M" gives 19 and 16: "TQ==".
  if (rest == 1) {
    const unsigned b0 = input[i];
    *output++ = kAlphabet[b0 / 4];
    *output++ = kAlphabet[(b0 % 4) * 16];
    *output++ = '=';
    *output++ = '=';
  } else if (rest == 2) {
    const unsigned b0 = input[i], b1 = input[i + 1];
    *output++ = kAlphabet[b0 / 4];
    *output++ = kAlphabet[(b0 % 4) * 16 + b1 / 16];
    *output++ = kAlphabet[(b1 % 16) * 4];
    *output++ = '=';
  }
  *output = '\0';
}

}  // namespace

char* EncodeBase64(const char* input, char* output) {
  // Where char is signed, bytes above 127 would otherwise turn into huge table indexes.
  Encode(reinterpret_cast<const unsigned char*>(input), std::strlen(input), output);
  return output;
}

}  // namespace camera
