// Base64 as RFC 4648 section 4: the standard alphabet, "=" padding, no line
// breaks.  Used for the Basic credentials of the camera requests.
#pragma once

#include <cstddef>
#include <string>

namespace camera {

// The encoded length of `inputLength` bytes, without the zero byte.
constexpr size_t Base64EncodedLength(size_t inputLength) { return (inputLength + 2) / 3 * 4; }

// Encodes the zero-terminated `input` into `output` and returns `output`.
// The input ends at its first zero byte; its bytes are taken unsigned.
// `output` must hold Base64EncodedLength(strlen(input)) + 1 bytes.
char* EncodeBase64(const char* input, char* output);

}  // namespace camera
