// Feeds camera answers to the HTTP framing: the head's reading, the end of
// an answer and the chunked decoding.  Whatever arrives, nothing is read
// past the bytes received, nothing is written past the decoded buffer, the
// decoded answer is never longer than what arrived, and an answer that the
// reading calls complete stays complete as more bytes come behind it.
//
// Input: the answer, heap-allocated to its exact length (at most the 2000
// bytes the exchange reads) so that a read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "camera/camera_exchange.h"
#include "camera/http_answer.h"

using namespace camera;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t length = size < kCameraAnswerCapacity ? size : kCameraAnswerCapacity;
  std::unique_ptr<char[]> answer(new char[length ? length : 1]);
  std::memcpy(answer.get(), data, length);

  // A guard byte behind the decoded buffer.
  std::unique_ptr<char[]> out(new char[length + 1]);
  out[length] = 'G';
  const long decoded = DecodeHttpAnswer(answer.get(), length, out.get());
  if (out[length] != 'G') std::abort();
  if (decoded > static_cast<long>(length)) std::abort();

  const HttpHead head = ReadHttpHead(answer.get(), length);
  if (head.headLength > length) std::abort();
  if (head.body == HttpBody::Chunked && decoded >= 0 && static_cast<size_t>(decoded) < head.headLength) std::abort();

  // Completeness does not depend on what follows the answer's end.
  for (size_t prefix = 0; prefix <= length; ++prefix) {
    if (!HttpAnswerComplete(answer.get(), prefix)) continue;
    if (!HttpAnswerComplete(answer.get(), length)) std::abort();
    break;
  }
  return 0;
}
