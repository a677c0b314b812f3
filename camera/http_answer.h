// The HTTP framing of a camera's answer: where an answer that begins with a
// status line ends (its head, then its Content-Length bytes or its last
// chunk), and the decoding of a chunked body.  A camera's web server keeps
// the connection open after an answer as the request asks, so the reading
// must know the answer's end from the answer itself.
//
// Everything here works on the raw bytes received (a zero byte is a byte
// like any other) and never reads past `length`.
#pragma once

#include <cstddef>

namespace camera {

// The status code of an answer that begins with an HTTP status line:
// "HTTP/", the version, one blank and three digits, followed by a blank, a
// CR or the end of what has been received (the text ends at its first zero
// byte).  0 when the answer does not begin so (or not all of the code has
// arrived yet).
int StatusLineCode(const char* answer, size_t length);

// How the body of an answer is delimited, as its head says.
enum class HttpBody {
  NotHttp,     // the answer does not begin with an HTTP status line
  HeadOpen,    // a status line, but the head's empty line has not arrived
  None,        // no body: 204 and 304 answers
  Length,      // Content-Length bytes
  Chunked,     // chunked transfer coding
  UntilClose,  // no usable framing: the body runs to the end of the connection
};

struct HttpHead {
  HttpBody body = HttpBody::NotHttp;
  size_t start = 0;          // where the final head begins, behind any interim (1xx) heads
  size_t headLength = 0;     // the status line and the fields, through the empty line (from start)
  size_t contentLength = 0;  // with HttpBody::Length
};

// Where the final answer begins: behind every complete interim head (a
// status line of 100 to 199 and its fields), which carries no body.
size_t FinalAnswerStart(const char* answer, size_t length);

// Reads the head of the final answer (interim heads are passed over; while
// only they have arrived, the head is open).  A Content-Length that is not
// a plain decimal number, or two that disagree, gives UntilClose; so does a
// Transfer-Encoding whose last coding is not "chunked".  Transfer-Encoding
// outranks Content-Length.
HttpHead ReadHttpHead(const char* answer, size_t length);

// How far a chunked body has come.
enum class ChunkedState {
  Complete,   // the last chunk and the trailer's end have arrived
  Partial,    // more is to come; what arrived is decoded
  Malformed,  // a chunk-size line or a chunk's end that no server sends
};

struct DecodedChunks {
  ChunkedState state = ChunkedState::Partial;
  size_t length = 0;  // decoded bytes written
};

// Decodes the chunked `body` of `length` bytes into `out`, which holds at
// least `length` bytes (the decoded body is never longer than its coding);
// with `out` null it only follows the chunks.
// Chunk data cut short by the end of what arrived is kept.
DecodedChunks DecodeChunkedBody(const char* body, size_t length, char* out);

// True when the answer begins with a status line and the whole answer has
// arrived, or when its chunked body is malformed (reading on cannot help).
bool HttpAnswerComplete(const char* answer, size_t length);

// The answer as its value is read, written into `out` (at least `length`
// bytes): the final head followed by its framed body alone (the decoded
// chunks, or the Content-Length bytes; nothing of a 204 or 304), so that
// bytes behind the framing are never read; an answer without framing (or
// without a status line) is copied as it is, behind any interim heads.
// Returns the bytes written, or -1 when the chunked body is malformed (the
// answer gives no value).
long DecodeHttpAnswer(const char* answer, size_t length, char* out);

}  // namespace camera
