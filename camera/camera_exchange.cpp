#include "camera/camera_exchange.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "camera/base64.h"
#include "camera/connection_report.h"
#include "camera/http_answer.h"
#include "platform/tcp_client.h"

namespace camera {

using namespace model;

namespace {

constexpr std::string_view kEndMarker = "&200 OK";
constexpr std::string_view kVersionLabel = "Version:";

constexpr const char* kParameterRequestFormat =
    "GET /api/param?%s HTTP/1.1\r\nHOST: %s\r\nConnection: Keep-Alive\r\nAuthorization: Basic %s\r\n\r\n";
constexpr const char* kPlainRequestFormat = "GET /%s HTTP/1.1\r\nHOST: %s\r\nConnection: Keep-Alive\r\n\r\n\r\n";

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Stores `text` as the value, cut to what the caller's buffer holds: the
// callers' buffers are small (a version part holds 15 characters) while a
// camera's value has no bound of its own.
void StoreValue(std::string_view text, char* value, size_t valueCapacity) {
  if (value == nullptr || valueCapacity == 0) return;
  const size_t length = text.size() < valueCapacity - 1 ? text.size() : valueCapacity - 1;
  std::memcpy(value, text.data(), length);
  value[length] = '\0';
}

// The text of a fixed-size field, never read past the field.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

bool IsPlainRequestModel(const char* model) { return CameraRequestForm(model) == RequestForm::Plain; }

AnswerReading AnswerReadingFor(const char* model) { return CameraAnswerReading(model); }

size_t VersionTextLength(const char* model) { return CameraVersionTextLength(model); }

SecretBuffer EncodeCredentials(const char* password) {
  static constexpr char kUser[] = "admin:";
  const size_t userLength = sizeof kUser - 1;
  const size_t passwordLength = std::strlen(password);
  SecretBuffer credentials(userLength + passwordLength + 1);
  std::memcpy(credentials.data(), kUser, userLength);
  std::memcpy(credentials.data() + userLength, password, passwordLength);
  SecretBuffer encoded(Base64EncodedLength(userLength + passwordLength) + 1);
  EncodeBase64(credentials.data(), encoded.data());
  return encoded;  // the credentials' own buffer is wiped on the way out
}

SecretBuffer FormatCameraRequest(const char* model, const char* parameter, const char* ipAddress,
                                 const char* encodedCredentials) {
  const bool plain = IsPlainRequestModel(model);
  // Measure first, so the text is written once into a buffer of its size.
  const int length = plain
                         ? std::snprintf(nullptr, 0, kPlainRequestFormat, parameter, ipAddress)
                         : std::snprintf(nullptr, 0, kParameterRequestFormat, parameter, ipAddress, encodedCredentials);
  if (length < 0) return SecretBuffer(1);
  SecretBuffer request(static_cast<size_t>(length) + 1);
  if (plain)
    std::snprintf(request.data(), request.size(), kPlainRequestFormat, parameter, ipAddress);
  else
    std::snprintf(request.data(), request.size(), kParameterRequestFormat, parameter, ipAddress, encodedCredentials);
  return request;
}

std::string_view AnswerText(const char* answer, size_t length) {
  return std::string_view(answer, strnlen(answer, length));
}

namespace {

// The failure status, 401 or 500 (0: none): the status line's code where
// there is one, else "401" or "500" anywhere in the text.
int FailureStatus(const char* answer, size_t length) {
  const size_t start = FinalAnswerStart(answer, length);
  if (const int code = StatusLineCode(answer + start, length - start); code != 0)
    return code == 401 || code == 500 ? code : 0;
  const std::string_view text = AnswerText(answer, length);
  return Contains(text, "401") ? 401 : Contains(text, "500") ? 500 : 0;
}

bool HoldsFailureStatus(const char* answer, size_t length) { return FailureStatus(answer, length) != 0; }

}  // namespace

bool AnswerEndsReading(const char* answer, size_t length) {
  return Contains(AnswerText(answer, length), kEndMarker) || HoldsFailureStatus(answer, length) ||
         HttpAnswerComplete(answer, length);
}

bool AnswerRefused(const char* answer, size_t length) {
  if (HoldsFailureStatus(answer, length)) return true;
  // A redirection is not the camera's answer to the request.
  const size_t start = FinalAnswerStart(answer, length);
  const int code = StatusLineCode(answer + start, length - start);
  return code >= 300 && code <= 399;
}

bool ReadAnswerValue(const char* model, const char* parameter, const char* answer, size_t length, char* value,
                     size_t valueCapacity) {
  const std::string_view text = AnswerText(answer, length);
  const AnswerReading reading = AnswerReadingFor(model);

  if (reading == AnswerReading::VersionText) {
    const size_t count = VersionTextLength(model);
    if (count == 0) return false;  // this model's answer is never read
    const size_t label = text.find(kVersionLabel);
    if (label == std::string_view::npos) return false;
    // As many characters as the model gives, or fewer where the text ends.
    StoreValue(text.substr(label + kVersionLabel.size(), count), value, valueCapacity);
    return true;
  }

  size_t begin = 0;
  if (reading == AnswerReading::NamedValueWithEquals) {
    const std::string name = std::string(parameter) + "=";
    const size_t at = text.find(name);
    if (at == std::string_view::npos) return false;
    begin = at + name.size();
  } else {
    const std::string_view name = parameter;
    const size_t at = text.find(name);
    if (at == std::string_view::npos) return false;
    begin = at + name.size() + 1;  // passes over the "="
  }
  const size_t end = text.find(kEndMarker);
  if (end == std::string_view::npos) return false;
  // A marker in front of the value's beginning leaves nothing to read.
  if (end < begin) return false;
  StoreValue(text.substr(begin, end - begin), value, valueCapacity);
  return true;
}

bool ExtractCameraValue(const char* model, const char* parameter, const char* answer, size_t length, char* value,
                        size_t valueCapacity) {
  // A chunked body is read as its decoded bytes, behind the head.
  const size_t bounded = length < kCameraAnswerCapacity ? length : kCameraAnswerCapacity;
  char decoded[kCameraAnswerCapacity];
  const long decodedLength = DecodeHttpAnswer(answer, bounded, decoded);
  if (decodedLength < 0) return false;  // malformed chunks: no value
  const size_t held = static_cast<size_t>(decodedLength);
  if (AnswerRefused(decoded, held)) return false;
  return ReadAnswerValue(model, parameter, decoded, held, value, valueCapacity);
}

ExchangeEnd AnswerEndWithoutValue(const char* answer, size_t length, bool timedOut) {
  const size_t bounded = length < kCameraAnswerCapacity ? length : kCameraAnswerCapacity;
  char decoded[kCameraAnswerCapacity];
  const long decodedLength = DecodeHttpAnswer(answer, bounded, decoded);
  const int status = decodedLength < 0 ? FailureStatus(answer, bounded)
                                       : FailureStatus(decoded, static_cast<size_t>(decodedLength));
  if (status == 401) return ExchangeEnd::Unauthorized;
  if (status == 500) return ExchangeEnd::ServerError;
  return timedOut ? ExchangeEnd::AnswerTimeout : ExchangeEnd::NoValue;
}

namespace {

// The end of a connection attempt that failed with `error`.
ExchangeEnd ConnectEnd(int error) {
  if (error == ECONNREFUSED) return ExchangeEnd::Refused;
  if (error == ETIMEDOUT) return ExchangeEnd::ConnectTimeout;
  return ExchangeEnd::ConnectFailed;
}

// Where the connection to a target may go (CameraTarget::reach).  A target
// that is not on the link is never connected to (QueryCamera); were it asked
// for, it would get the narrowest path.
platform::ConnectionPath ConnectionPathOf(const CameraTarget& target) {
  switch (target.reach) {
    case SenderReach::AllowedSubnet:
      return {target.ifIndex, false};
    case SenderReach::OnLink:
    case SenderReach::NotOnLink:
      break;
  }
  return {target.ifIndex, true};
}

}  // namespace

CameraTarget CameraTargetOf(const DeviceTable& table, int row) {
  CameraTarget target;
  if (row < 0 || row >= kMaxDevices) return target;
  const DeviceEntry& entry = table.entries[row];
  target.row = row;
  target.model = FieldText(entry.model, sizeof entry.model);
  target.ipAddress = FieldText(entry.ipAddress, sizeof entry.ipAddress);
  target.answered = IsConnectable(entry);
  target.ifIndex = entry.arrivalIfIndex;
  target.reach = entry.senderReach;
  return target;
}

CameraConversation HttpConversation(const CameraExchangeLimits& limits, ExchangeEndHeard heard) {
  return [limits, heard](const CameraTarget& target, const platform::StopToken* stop, std::string& password,
                         const char* parameter, char* value, size_t valueCapacity) -> const char* {
    const auto ended = [&](ExchangeEnd end) {
      if (heard) heard(target, end);
    };
    const std::string& model = target.model;
    const std::string& ipAddress = target.ipAddress;
    // The credentials are formed in every exchange, also for a plain request
    // that does not carry them; the password itself is not kept.
    SecretBuffer encodedCredentials = EncodeCredentials(password.c_str());
    WipeString(password);

    platform::TcpConnection connection;  // closed on every way out
    connection.SetAbortSignal(stop ? stop->closingFd() : -1);
    if (!connection.Connect(ipAddress.c_str(), limits.port, limits.connectTimeout, ConnectionPathOf(target))) {
      if (connection.Aborted()) {
        ended(ExchangeEnd::Abandoned);
        return nullptr;  // the program is closing: nobody to tell
      }
      ended(ConnectEnd(connection.error()));
      return SocketErrorNameFromErrno(connection.error());
    }

    const platform::Deadline deadline = std::chrono::steady_clock::now() + limits.answerTimeout;
    {
      SecretBuffer request =
          FormatCameraRequest(model.c_str(), parameter, ipAddress.c_str(), encodedCredentials.data());
      encodedCredentials.Wipe();
      // A failed send ends the exchange without a value.
      if (!connection.SendAll(request.data(), request.text().size(), deadline)) {
        ended(connection.Aborted()    ? ExchangeEnd::Abandoned
              : connection.TimedOut() ? ExchangeEnd::AnswerTimeout
                                      : ExchangeEnd::SendFailed);
        return nullptr;
      }
    }

    char answer[kCameraAnswerCapacity] = {};
    size_t held = 0;
    bool timedOut = false;
    for (;;) {
      const ssize_t received = connection.Receive(answer + held, kCameraAnswerCapacity - held, deadline);
      if (received < 0) {
        if (connection.Aborted()) {
          ended(ExchangeEnd::Abandoned);
          return nullptr;  // the program is closing: no value
        }
        timedOut = connection.TimedOut();
        break;  // running out of time ends the reading as an error does: what arrived is read
      }
      if (received == 0) break;  // the camera ended the connection
      held += static_cast<size_t>(received);
      if (AnswerEndsReading(answer, held) || held >= kCameraAnswerCapacity) break;
    }
    connection.Close();
    const bool found = ExtractCameraValue(model.c_str(), parameter, answer, held, value, valueCapacity);
    if (heard) ended(found ? ExchangeEnd::Value : AnswerEndWithoutValue(answer, held, timedOut));
    return nullptr;
  };
}

std::optional<ConnectionReport> QueryCamera(const CameraTarget& target, const CameraAccess& access,
                                            const char* parameter, char* value, size_t valueCapacity) {
  if ((access.stop != nullptr && access.stop->Closing()) || parameter == nullptr) return std::nullopt;
  if (!access.readPassword || !access.conversation) return std::nullopt;
  // Any host on the LAN can send a reply that names another address, and a
  // host beyond the link can send one that names its own.  The credentials
  // go only to an address that answered itself from inside the subnet of the
  // interface its reply came in by: any other target is never connected to,
  // and nothing is reported for it.
  if (!target.answered) return std::nullopt;

  // The password as it is now.
  std::string password = access.readPassword();
  const char* failure = access.conversation(target, access.stop, password, parameter, value, valueCapacity);
  WipeString(password);
  if (failure == nullptr) return std::nullopt;
  return ConnectionReport{failure, target.row, target.model, target.ipAddress};
}


}  // namespace camera
