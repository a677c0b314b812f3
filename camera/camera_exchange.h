// One HTTP exchange with a camera: a GET request on its own TCP connection,
// the answer read up to the camera's end marker, and one value read out of
// it.  The request form and the reading depend on the camera's model.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "camera/connection_report.h"
#include "camera/secret_buffer.h"
#include "model/camera_models.h"
#include "model/device_table.h"
#include "platform/stop_token.h"

namespace camera {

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
// the reply came in by or inside an allowed subnet (model/device_table.h
// IsConnectable).
struct CameraTarget {
  int row = -1;
  std::string model;
  std::string ipAddress;
  bool answered = false;
  // The interface the camera's reply came in by (0: unknown), and how the
  // camera may be reached there.  The connection leaves by that interface
  // alone, so that a link that went down or changed sends nothing elsewhere;
  // to a camera on the link it goes as to a directly connected host (no
  // gateway may carry it), to one in an allowed subnet also through a
  // router of that interface.
  unsigned ifIndex = 0;
  model::SenderReach reach = model::SenderReach::NotOnLink;
};
CameraTarget CameraTargetOf(const model::DeviceTable& table, int row);

// The conversation of one exchange, once the checks every exchange passes
// have let it go ahead: the request for `parameter` sent with `password`,
// the value read out of the answer into `value`; its waits end at once when
// `stop` (null: never) begins closing.  The conversation wipes
// `password` (WipeString) as soon as it no longer needs it; the exchange
// wipes it afterwards in any case.  Returns the name of the socket error
// when the connection could not be made (null otherwise: the conversation
// took place, or the program began to close during it).
using CameraConversation =
    std::function<const char*(const CameraTarget& target, const platform::StopToken* stop, std::string& password,
                              const char* parameter, char* value, size_t valueCapacity)>;

// How one conversation ended, for a front end that tells why a camera has
// no value (norva-discover); the window does not ask.
enum class ExchangeEnd {
  Value,           // a value was read
  NoValue,         // an answer without the value: unreadable, a redirection
  Unauthorized,    // the answer's status is 401: the password was refused
  ServerError,     // the answer's status is 500
  Refused,         // the connection was refused
  ConnectTimeout,  // the connection attempt ran out of time
  ConnectFailed,   // the connection could not be made for another reason
  SendFailed,      // the request could not be sent
  AnswerTimeout,   // the answer's time ran out before a value had arrived
  Abandoned,       // the program began to close during it
};

// Hears the end of every conversation, on the thread that had it.
using ExchangeEndHeard = std::function<void(const CameraTarget& target, ExchangeEnd end)>;

// The camera's web side: a GET request on a TCP connection of its own, the
// answer read up to the camera's end marker, the value read out of it; each
// conversation's end is told to `heard` when it is set.
CameraConversation HttpConversation(const CameraExchangeLimits& limits = {}, ExchangeEndHeard heard = {});

// How the program reaches its cameras, one value handed to every exchange:
// the admin password as the program keeps it, read afresh for every
// exchange; what stops the exchanges (once it is closing, no exchange
// starts, and the one in flight ends at once; null: never); and how a camera
// is talked to.
struct CameraAccess {
  std::function<std::string()> readPassword;
  const platform::StopToken* stop = nullptr;
  CameraConversation conversation = HttpConversation();
};

// Makes one exchange with `target`, asking for `parameter`.  The value found
// is stored in `value` as zero-terminated text, cut to `valueCapacity` - 1
// characters; `value` is left as it was when no value is found.  Returns the
// report of a failed connection, which the caller shows in its own form;
// every other failure is silent.  Nothing is done while the program is
// closing, and an exchange in flight ends at once when the closing begins.
// A target whose address did not answer itself gets no connection at all.
std::optional<ConnectionReport> QueryCamera(const CameraTarget& target, const CameraAccess& access,
                                            const char* parameter, char* value, size_t valueCapacity);

// One exchange as the version query and the batch auto focus make it: the
// target, the parameter, the value buffer and its capacity; the report of a
// failed connection comes back.
using CameraExchange = std::function<std::optional<ConnectionReport>(const CameraTarget& target, const char* parameter,
                                                                     char* value, size_t valueCapacity)>;

// --- The pieces of the exchange --------------------------------------------

// The camera-model table's rules for the exchange (model/camera_models.h):
// the models asked with a plain request (a path, no credentials), how an
// answer is read, and the length of a version text.
bool IsPlainRequestModel(const char* model);
model::AnswerReading AnswerReadingFor(const char* model);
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

// True when the reading stops at what has been received: the text holds
// "&200 OK", or a failure status, or it is an HTTP answer that has arrived
// whole (its head and its Content-Length bytes or last chunk).
bool AnswerEndsReading(const char* answer, size_t length);

// True when the answer holds a failure status: for an answer that begins
// with a status line, its code is 401 or 500, or a redirection (3xx), which
// is no answer to the request; for any other answer, the text holds "401" or
// "500" anywhere.  So a version "2.401" or a "Content-Length: 1500" under a
// "200" status line is no failure.  Such an answer gives no value.
bool AnswerRefused(const char* answer, size_t length);

// What a complete answer that gave no value ended in: Unauthorized for a
// 401 and ServerError for a 500 (as AnswerRefused finds them, in a chunked
// body's decoded bytes too), otherwise AnswerTimeout when the reading ran
// out of time (`timedOut`) and NoValue when it did not.
ExchangeEnd AnswerEndWithoutValue(const char* answer, size_t length, bool timedOut);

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
