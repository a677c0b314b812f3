/*
 * Finds where an HTTP answer ends and cuts out its body, working on the bytes received so far.
 * ReadHttpHead passes over interim heads and decides how the body is framed; HttpAnswerComplete
 * uses that to tell whether the end has arrived, and DecodeHttpAnswer to copy the head and the
 * framed body. Both leave chunked bodies to DecodeChunkedBody, one of them without an output
 * buffer. Nothing is remembered between calls, so a growing answer is parsed again from its first
 * byte each time.
 */
#include "camera/http_answer.h"

#include <cstring>
#include <string_view>

namespace camera {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeadEnd = "\r\n\r\n";

// Folds ASCII letters alone, so the result does not depend on the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A decimal Content-Length of at most nine digits, so that it cannot overflow.
bool ParseLength(std::string_view text, size_t& length) {
  if (text.empty() || text.size() > 9) return false;
  size_t value = 0;
  for (char c : text) {
    // A sign, an inner blank or a list such as "5, 5" fails here, and `length` keeps its old
    // value.
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<size_t>(c - '0');
  }
  length = value;
  return true;
}

// True when the last coding of a Transfer-Encoding value is "chunked".
bool EndsChunked(std::string_view value) {
  // Only the last coding decides: "gzip, chunked" is chunked, "chunked, gzip" is not.
  const size_t comma = value.rfind(',');
  const std::string_view last = Trim(comma == std::string_view::npos ? value : value.substr(comma + 1));
  return EqualsNoCase(last, "chunked");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A chunk-size line without its CR LF: hex digits, optional blanks, and an
// optional extension after ";".  Sizes beyond 0xFFFFFFF (more than an
// answer can ever hold) count as malformed.
bool ParseChunkSize(std::string_view line, size_t& size) {
  size_t i = 0;
  size_t value = 0;
  size_t significant = 0;
  for (; i < line.size() && HexDigit(line[i]) >= 0; ++i) {
    value = value * 16 + static_cast<size_t>(HexDigit(line[i]));
    // Leading zeros are not counted, so "000000001A" is still 26. Seven significant digits reach
    // 0xFFFFFFF and the eighth fails, which keeps `value` from overflowing.
    if (value != 0 && ++significant > 7) return false;
  }
  if (i == 0) return false;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && line[i] != ';') return false;
  size = value;
  return true;
}

}  // namespace

int StatusLineCode(const char* answer, size_t length) {
  const std::string_view text(answer, strnlen(answer, length));
  if (text.substr(0, 5) != "HTTP/") return 0;
  // The version itself is not checked. Stopping at CR or LF as well keeps the search inside the
  // first line. In "HTTP/1.1 200 OK" the blank is at 8, the digits are at 9 to 11, and the byte at
  // 12 must end the code, so "2000" is refused.
  const size_t space = text.find_first_of(" \r\n", 5);
  if (space == std::string_view::npos || text[space] != ' ' || text.size() < space + 4) return 0;
  int code = 0;
  for (size_t i = space + 1; i < space + 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    code = code * 10 + (text[i] - '0');
  }
  if (text.size() > space + 4 && text[space + 4] != ' ' && text[space + 4] != '\r') return 0;
  return code;
}

size_t FinalAnswerStart(const char* answer, size_t length) {
  size_t at = 0;
  for (;;) {
    const int code = StatusLineCode(answer + at, length - at);
    // Code 0 stops the loop too, so text without a status line, or with one still incomplete, is
    // returned as the start.
    if (code < 100 || code > 199) return at;
    const size_t end = std::string_view(answer + at, length - at).find(kHeadEnd);
    if (end == std::string_view::npos) return at;  // the interim head is still arriving
    at += end + kHeadEnd.size();
  }
}

HttpHead ReadHttpHead(const char* answer, size_t length) {
  HttpHead head;
  head.start = FinalAnswerStart(answer, length);
  answer += head.start;
  length -= head.start;
  const std::string_view text(answer, length);
  const size_t firstLineEnd = text.find(kLineEnd);
  const int code = StatusLineCode(answer, length);
  if (code == 0) {
    // Interim heads, and the final one still to come.
    if (head.start > 0) head.body = HttpBody::HeadOpen;
    return head;
  }
  // An interim code can still appear here only because FinalAnswerStart found no end to that head.
  if (code < 200) {
    head.body = HttpBody::HeadOpen;
    return head;
  }
  const size_t end = text.find(kHeadEnd);
  if (end == std::string_view::npos) {
    head.body = HttpBody::HeadOpen;
    return head;
  }
  head.headLength = end + kHeadEnd.size();
  // Decided before the fields are read, so a Content-Length in a 304 does not make the reader wait
  // for a body.
  if (code == 204 || code == 304) {
    head.body = HttpBody::None;
    return head;
  }

  bool chunked = false;
  bool transferEncoding = false;
  bool haveLength = false;
  bool lengthUsable = true;
  size_t contentLength = 0;
  size_t at = firstLineEnd + kLineEnd.size();
  // The last field's CR LF is the first half of the head's end, at `end`, so each search in this
  // loop finds a line end. A head without fields starts at the bound and skips the loop.
  while (at < end + kLineEnd.size()) {
    const size_t lineEnd = text.find(kLineEnd, at);
    const std::string_view line = text.substr(at, lineEnd - at);
    at = lineEnd + kLineEnd.size();
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trim(line.substr(colon + 1));
    if (EqualsNoCase(name, "Transfer-Encoding")) {
      transferEncoding = true;
      chunked = EndsChunked(value);
    } else if (EqualsNoCase(name, "Content-Length")) {
      size_t parsed = 0;
      // Two equal lengths are accepted. Once a length is malformed or disagrees, `lengthUsable`
      // stays false whatever follows.
      if (!ParseLength(value, parsed) || (haveLength && parsed != contentLength)) lengthUsable = false;
      haveLength = true;
      contentLength = parsed;
    }
  }
  if (transferEncoding) {
    head.body = chunked ? HttpBody::Chunked : HttpBody::UntilClose;
  } else if (haveLength && lengthUsable) {
    head.body = HttpBody::Length;
    head.contentLength = contentLength;
  } else {
    head.body = HttpBody::UntilClose;
  }
  return head;
}

// For "4\r\nWiki\r\n0\r\n\r\n" the data is copied from 3 to 6, the next size line starts at 9, and
// the empty line at 12 gives Complete with length 4. A return that leaves `state` untouched means
// Partial.
DecodedChunks DecodeChunkedBody(const char* body, size_t length, char* out) {
  const std::string_view text(body, length);
  DecodedChunks result;
  size_t at = 0;
  for (;;) {
    const size_t lineEnd = text.find(kLineEnd, at);
    if (lineEnd == std::string_view::npos) {
      // The size line has not ended: what there is of it must still be one.
      size_t ignored = 0;
      const std::string_view rest = text.substr(at);
      const std::string_view withoutCr = !rest.empty() && rest.back() == '\r' ? rest.substr(0, rest.size() - 1) : rest;
      if (!withoutCr.empty() && !ParseChunkSize(withoutCr, ignored)) result.state = ChunkedState::Malformed;
      return result;
    }
    size_t size = 0;
    if (!ParseChunkSize(text.substr(at, lineEnd - at), size)) {
      result.state = ChunkedState::Malformed;
      return result;
    }
    at = lineEnd + kLineEnd.size();

    // This branch does not fall through to the data copy: its inner loop ends only by returning.
    if (size == 0) {
      // The trailer: fields up to an empty line.
      for (;;) {
        const size_t fieldEnd = text.find(kLineEnd, at);
        if (fieldEnd == std::string_view::npos) return result;
        if (fieldEnd == at) {
          result.state = ChunkedState::Complete;
          return result;
        }
        at = fieldEnd + kLineEnd.size();
      }
    }

    // `at` is at most `length` here, so the subtraction cannot wrap, and the copy stays within
    // what has arrived.
    const size_t available = length - at < size ? length - at : size;
    if (out != nullptr) std::memcpy(out + result.length, body + at, available);
    result.length += available;
    at += available;
    if (available < size) return result;
    // The chunk's data ends with CR LF.
    const std::string_view after = text.substr(at, kLineEnd.size());
    // Only the bytes present are compared: nothing or a lone CR is still a possible chunk end and
    // stays Partial, while another byte is malformed.
    if (after != kLineEnd.substr(0, after.size())) {
      result.state = ChunkedState::Malformed;
      return result;
    }
    if (after.size() < kLineEnd.size()) return result;
    at += kLineEnd.size();
  }
}

bool HttpAnswerComplete(const char* answer, size_t length) {
  const HttpHead head = ReadHttpHead(answer, length);
  const char* body = answer + head.start + head.headLength;
  // An answer without a complete final head has headLength 0, so this subtraction cannot go below
  // zero.
  const size_t bodyLength = length - head.start - head.headLength;
  switch (head.body) {
    case HttpBody::None:
      return true;
    case HttpBody::Length:
      return bodyLength >= head.contentLength;
    case HttpBody::Chunked:
      return DecodeChunkedBody(body, bodyLength, nullptr).state != ChunkedState::Partial;
    default:
      // For these kinds the bytes cannot show the end; with UntilClose it is the closing of the
      // connection.
      return false;
  }
}

long DecodeHttpAnswer(const char* answer, size_t length, char* out) {
  const HttpHead head = ReadHttpHead(answer, length);
  const char* final = answer + head.start;
  const size_t finalLength = length - head.start;
  const size_t bodyLength = finalLength - head.headLength;
  size_t written = 0;
  switch (head.body) {
    case HttpBody::None:
      written = head.headLength;
      break;
    case HttpBody::Length:
      // A short body is copied as far as it came, and a surplus is dropped: with a Content-Length
      // of 5 and 8 bytes received, 5 are copied.
      written = head.headLength + (bodyLength < head.contentLength ? bodyLength : head.contentLength);
      break;
    case HttpBody::Chunked: {
      // The head is written before the chunks are checked, so `out` has been partly overwritten
      // even when -1 is returned. memcpy also requires that `out` does not overlap `answer`.
      std::memcpy(out, final, head.headLength);
      const DecodedChunks body = DecodeChunkedBody(final + head.headLength, bodyLength, out + head.headLength);
      if (body.state == ChunkedState::Malformed) return -1;
      return static_cast<long>(head.headLength + body.length);
    }
    default:
      written = finalLength;
      break;
  }
  std::memcpy(out, final, written);
  return static_cast<long>(written);
}

}  // namespace camera
