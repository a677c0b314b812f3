// One HTTP exchange with a camera: a GET request on its own TCP connection,
// the answer read up to the camera's end marker, and one value read out of
// it.  The request form and the reading depend on the camera's model.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "camera/secret_buffer.h"
#include "model/camera_models.h"
#include "model/dialog_state.h"

namespace camera {

using namespace model;

// The camera's web port.
constexpr std::uint16_t kCameraHttpPort = 80;
// How long a connection attempt may take before it counts as failed (and is
// reported as WSAETIMEDOUT).
constexpr std::chrono::milliseconds kCameraConnectTimeout{3000};
// How long sending the request and reading the whole answer may take, from
// the moment the connection stands.  It is one deadline for all the reads, so
// a camera that trickles bytes cannot stretch it; when it runs out the
// reading ends and the value is read from what arrived, without a message.
constexpr std::chrono::milliseconds kCameraAnswerTimeout{5000};
// The most bytes of an answer that are read and searched.
constexpr size_t kCameraAnswerCapacity = 2000;

struct CameraExchangeLimits {
  std::uint16_t port = kCameraHttpPort;
  std::chrono::milliseconds connectTimeout = kCameraConnectTimeout;
  std::chrono::milliseconds answerTimeout = kCameraAnswerTimeout;
};

// The camera of one exchange: its row (the report's number), its model and
// address as the table holds them, and whether it may be connected to: the
// address is the one its reply came from, inside the subnet of the interface
// the reply came in by (model/device_table.h IsConnectable).
struct CameraTarget {
  int row = -1;
  std::string model;
  std::string ipAddress;
  bool answered = false;
  // The interface the camera's reply came in by (0: unknown), and whether the
  // camera is a directly connected host there (no gateway may carry the
  // connection): the connection leaves by that interface alone, so that a
  // link that went down or changed sends nothing elsewhere.
  unsigned ifIndex = 0;
  bool directlyConnected = false;
};
CameraTarget CameraTargetOf(const DeviceTable& table, int row);

// What an exchange needs of the program around it.
struct ExchangeContext {
  // The admin password, read afresh for every exchange.
  std::function<std::string()> readPassword;
  // Shows the report of a failed connection and returns when it is read.
  std::function<void(const std::string&)> report;
  // Set when the program is closing: no exchange starts, and the one in
  // flight ends at once when `closingSignal` (a descriptor that becomes
  // readable) wakes its wait.  -1: no such descriptor.
  const std::atomic<bool>* closing = nullptr;
  int closingSignal = -1;
  UiLanguageIndex language = kEnglish;
};

// The window's context: the password is read from the password edit
// through the window calls (the dialog's m_adminPassword is left to the
// edit's change handler), the
// report is a message box owned by the dialog, the closing flag and signal
// are the dialog's.
ExchangeContext DialogExchangeContext(MainDialogState& dlg);

// Makes one exchange with `target`, asking for `parameter`.  The value found
// is stored in `value` as zero-terminated text, cut to `valueCapacity` - 1
// characters; `value` is left as it was when no value is found.  A failed
// connection is reported; every other failure is silent.  Nothing is done
// while the program is closing, and an exchange in flight ends at once when
// the closing begins.  A target whose address did not answer itself gets no
// connection at all.
void QueryCamera(const CameraTarget& target, const ExchangeContext& context, const char* parameter, char* value,
                 size_t valueCapacity, const CameraExchangeLimits& limits = {});
// The same for the camera of table entry `deviceIndex`, in the window's
// context.
void QueryCamera(MainDialogState& dlg, int deviceIndex, const char* parameter, char* value, size_t valueCapacity);
void QueryCamera(MainDialogState& dlg, int deviceIndex, const char* parameter, char* value, size_t valueCapacity,
                 const CameraExchangeLimits& limits);

// --- The pieces of the exchange --------------------------------------------

// The camera-model table's rules for the exchange (model/camera_models.h):
// the models asked with a plain request (a path, no credentials), how an
// answer is read, and the length of a version text.
bool IsPlainRequestModel(const char* model);
AnswerReading AnswerReadingFor(const char* model);
size_t VersionTextLength(const char* model);

// "admin:" followed by the password up to its first zero byte, in Base64,
// zero-terminated.  Sized from the password, so no password is cut.
SecretBuffer EncodeCredentials(const char* password);

// The request for `parameter` to the camera at `ipAddress`, zero-terminated:
// a parameter request with the encoded credentials, or, for the plain-request
// models, a plain request for the path `parameter` without them.
SecretBuffer FormatCameraRequest(const char* model, const char* parameter, const char* ipAddress,
                                 const char* encodedCredentials);

// The answer as text: its bytes up to the first zero byte, never beyond
// `length`.
std::string_view AnswerText(const char* answer, size_t length);

// A failure status: for an answer that begins with a status line, its code
// is 401 or 500; for any other answer, the text holds "401" or "500"
// anywhere.  So a version "2.401" or a "Content-Length: 1500" under a
// "200" status line is no failure.

// True when the reading stops at what has been received: the text holds
// "&200 OK", or a failure status, or it is an HTTP answer that has arrived
// whole (its head and its Content-Length bytes or last chunk).
bool AnswerEndsReading(const char* answer, size_t length);

// True when the answer holds a failure status: it gives no value.
bool AnswerRefused(const char* answer, size_t length);

// Reads the value out of an answer as `model` asks (the refusal test is not
// made here).  Returns false, leaving `value` untouched, when there is none.
bool ReadAnswerValue(const char* model, const char* parameter, const char* answer, size_t length, char* value,
                     size_t valueCapacity);

// What the exchange does with a complete answer: a chunked body is decoded
// first (malformed chunks give no value); then nothing for a refused answer,
// otherwise ReadAnswerValue.
bool ExtractCameraValue(const char* model, const char* parameter, const char* answer, size_t length, char* value,
                        size_t valueCapacity);

}  // namespace camera
