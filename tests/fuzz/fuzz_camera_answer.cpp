// Feeds camera answers to the reading of the value: whatever a camera sends
// (up to the 2000 bytes the exchange reads, with or without a zero byte, with
// the end marker anywhere), the value must stay within the caller's buffer,
// end in a zero byte, and be left untouched when nothing is found.
//
// Input: byte 0 picks the model, byte 1 the parameter and byte 2 the value
// buffer's capacity; the rest is the answer, heap-allocated to its exact
// length so that a read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "camera/camera_exchange.h"

using namespace model;

using namespace camera;

namespace {
const char* const kModels[] = {"TK-S10", "TK-G6",  "TK-P491", "TK-F6",   "TK-P341",  "TK-P87",
                               "TK-L9",  "TK-P97", "TK-P311", "TK-P471", "TK-R353N", ""};
const char* const kParameters[] = {"system.software.revision", "system.software.revision(net)", "system.mode",
                                   "GetVersion.cgi",           "camera.focus=op_auto",          ""};
const size_t kCapacities[] = {1, 2, 16, 24, 1024};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const char* model = kModels[data[0] % (sizeof kModels / sizeof *kModels)];
  const char* parameter = kParameters[data[1] % (sizeof kParameters / sizeof *kParameters)];
  const size_t capacity = kCapacities[data[2] % (sizeof kCapacities / sizeof *kCapacities)];
  const size_t length = std::min<size_t>(size - 3, kCameraAnswerCapacity);
  std::unique_ptr<char[]> answer(new char[length ? length : 1]);
  std::memcpy(answer.get(), data + 3, length);

  // Guard bytes on both sides of the value buffer.
  std::unique_ptr<char[]> block(new char[capacity + 2]);
  std::memset(block.get(), 'G', capacity + 2);
  char* value = block.get() + 1;
  value[0] = '\x7f';
  const bool found = ExtractCameraValue(model, parameter, answer.get(), length, value, capacity);
  if (block[0] != 'G' || block[capacity + 1] != 'G') std::abort();
  if (found && std::memchr(value, '\0', capacity) == nullptr) std::abort();
  if (!found && value[0] != '\x7f') std::abort();
  return 0;
}
