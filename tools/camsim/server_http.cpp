// The HTTP side of a camera: the requests cut from what a connection
// received, what the camera answers to each (its parameters, GetVersion.cgi,
// its http= fault) and the answer's status line, headers and body.
#include <cstdio>
#include <string>

#include "server_internal.h"
#include "text.h"

namespace camsim::server_internal {
namespace {

constexpr size_t kMaxRequest = 16384;  // a request head larger than this is refused
constexpr size_t kLongFiller = 2100;   // bytes in front of the value for http=long

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 500:
      return "Internal Server Error";
    case 302:
      return "Found";
  }
  return "Unknown";
}

bool HoldsStopText(const std::string& s) {
  return s.find("401") != std::string::npos || s.find("500") != std::string::npos;
}

// The body in chunked transfer coding: three chunks of about a third each
// (fewer for a short body), then the last chunk.
std::string ChunkedBody(const std::string& body) {
  std::string coded;
  const size_t piece = body.size() / 3 + 1;
  for (size_t at = 0; at < body.size(); at += piece) {
    const std::string chunk = body.substr(at, piece);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    coded += size + chunk + "\r\n";
  }
  return coded + "0\r\n\r\n";
}

std::string FormatResponse(const Answer& a, bool chunked) {
  std::string body = a.body;
  // The client stops reading at "401" or "500" anywhere in the answer; a
  // healthy camera must not trip that by its Content-Length alone.
  if (!chunked)
    while (HoldsStopText(std::to_string(body.size()))) body += ' ';
  std::string head = "HTTP/1.1 " + std::to_string(a.status) + " " + Reason(a.status) + "\r\n";
  head += "Server: NORVA-camsim\r\n";
  if (a.status == 401) head += "WWW-Authenticate: Basic realm=\"NORVA\"\r\n";
  if (a.status == 302) head += "Location: /login.html\r\n";
  head += "Content-Type: text/plain\r\n";
  if (chunked)
    head += "Transfer-Encoding: chunked\r\n";
  else
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  head += a.close ? "Connection: close\r\n" : "Connection: Keep-Alive\r\n";
  return head + "\r\n" + (chunked ? ChunkedBody(body) : body);
}

}  // namespace

void Server::ProcessRequests(Connection& c) {
  const std::string& addr = cams_[c.cam].cam->addressText;
  while (c.fd >= 0 && !c.halfClosed && !c.closeAfterFlush) {
    // Empty lines between requests (a client may send an extra CR LF).
    size_t k = 0;
    while (c.in.compare(k, 2, "\r\n") == 0) k += 2;
    if (k > 0) {
      log_.Line("http-extra cam=%s conn=%llu data=\"%s\"", addr.c_str(), static_cast<unsigned long long>(c.id),
                Escape(c.in.substr(0, k)).c_str());
      c.in.erase(0, k);
    }
    const size_t end = c.in.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (c.in.size() > kMaxRequest) {
        log_.Line("http-req cam=%s conn=%llu oversized len=%zu", addr.c_str(), static_cast<unsigned long long>(c.id),
                  c.in.size());
        c.in.clear();
        Answer a;
        a.status = 400;
        a.body = "Bad Request\r\n";
        a.close = true;
        Queue(c, FormatResponse(a, false), false, true);
      }
      return;
    }
    // The request, with any empty lines that came right behind it.
    size_t stop = end + 4;
    while (c.in.compare(stop, 2, "\r\n") == 0) stop += 2;
    const std::string request = c.in.substr(0, stop);
    c.in.erase(0, stop);
    log_.Line("http-req cam=%s conn=%llu from=%s data=\"%s\"", addr.c_str(), static_cast<unsigned long long>(c.id),
              c.peer.c_str(), Escape(request).c_str());
    Answer a = Handle(c, request);
    if (a.silent) {
      log_.Line("http-ans cam=%s conn=%llu none (silent)", addr.c_str(), static_cast<unsigned long long>(c.id));
      continue;
    }
    const Camera& cam = *cams_[c.cam].cam;
    if (cam.http == HttpFault::Long) a.body = std::string(kLongFiller, 'x') + "\r\n" + a.body;
    if (cam.closeAfterAnswer) a.close = true;
    std::string bytes = FormatResponse(a, cam.chunked);
    bool closeAfter = a.close;
    const char* how = "";
    if (cam.http == HttpFault::CloseEarly) {
      const size_t marker = bytes.find("&200 OK");
      if (marker != std::string::npos) bytes.resize(marker);
      closeAfter = true;
      how = " close-early";
    } else if (cam.http == HttpFault::Trickle) {
      how = " trickle";
    }
    log_.Line("http-ans cam=%s conn=%llu status=%d len=%zu%s%s data=\"%s\"", addr.c_str(),
              static_cast<unsigned long long>(c.id), a.status, bytes.size(), how, closeAfter ? " then-close" : "",
              Escape(bytes.substr(0, 400)).c_str());
    Queue(c, std::move(bytes), cam.http == HttpFault::Trickle, closeAfter);
  }
}

Answer Server::Handle(Connection& c, const std::string& request) {
  CameraState& cs = cams_[c.cam];
  const Camera& cam = *cs.cam;
  Answer a;
  if (cam.http == HttpFault::Silent) {
    a.silent = true;
    return a;
  }
  auto error = [&](int status, std::string body, bool close) {
    a.status = status;
    a.body = std::move(body);
    a.close = close;
    return a;
  };
  // Request line: METHOD SP TARGET SP VERSION
  const size_t eol = request.find("\r\n");
  const std::string line = request.substr(0, eol);
  const size_t sp1 = line.find(' ');
  const size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos || !StartsWith(line.substr(sp2 + 1), "HTTP/1."))
    return error(400, "Bad Request\r\n", true);
  const std::string method = line.substr(0, sp1);
  const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);

  if (cam.http == HttpFault::Unauthorized) return error(401, "401 Unauthorized\r\n", false);
  if (cam.http == HttpFault::ServerError) return error(500, "500 Internal Server Error\r\n", false);
  // A redirection whose body looks like the answer: a client that read it
  // would take the value of a page that is not the camera's answer.
  if (cam.http == HttpFault::Redirect) {
    const size_t query = target.find('?');
    const std::string body = StartsWith(target, "/api/param?") && query != std::string::npos
                                 ? target.substr(query + 1) + "=FROM-302&200 OK\r\n"
                                 : "Version: FROM-302\r\n";
    return error(302, body, false);
  }
  if (method != "GET") return error(405, "Method Not Allowed\r\n", true);

  auto value = [&](const std::string& v) { return cam.http == HttpFault::Value401 ? v + "-401" : v; };
  const std::string paramPath = "/api/param?";
  if (StartsWith(target, paramPath)) {
    // Basic credentials of "admin" and this camera's password.
    bool authorised = false;
    size_t pos = eol;
    while (pos != std::string::npos && pos + 2 < request.size()) {
      const size_t next = request.find("\r\n", pos + 2);
      const std::string header =
          request.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
      pos = next;
      const size_t colon = header.find(':');
      if (colon == std::string::npos || !EqualsNoCase(header.substr(0, colon), "Authorization")) continue;
      std::string v = header.substr(colon + 1);
      while (!v.empty() && v.front() == ' ') v.erase(0, 1);
      while (!v.empty() && v.back() == ' ') v.pop_back();
      std::string decoded;
      if (v.size() > 6 && EqualsNoCase(v.substr(0, 6), "Basic ") && DecodeBase64(v.substr(6), decoded) &&
          decoded == "admin:" + cam.password)
        authorised = true;
    }
    if (!authorised) return error(401, "401 Unauthorized\r\n", false);
    const std::string query = target.substr(paramPath.size());
    const size_t eq = query.find('=');
    if (eq != std::string::npos) {  // an assignment: take it and confirm it
      cs.params[query.substr(0, eq)] = query.substr(eq + 1);
      a.body = query.substr(0, eq) + "=" + value(query.substr(eq + 1)) + "&200 OK\r\n";
      return a;
    }
    auto it = cs.params.find(query);
    if (it == cs.params.end()) return error(404, query + "&404 Not Found\r\n", true);
    a.body = query + "=" + value(it->second) + "&200 OK\r\n";
    return a;
  }
  if (target == "/GetVersion.cgi") {
    if (!cam.version) return error(404, "Not Found\r\n", true);
    a.body = "Product:NORVA\r\nVersion:" + value(*cam.version) + "\r\n";
    return a;
  }
  // A plain assignment such as /camera.focus=op_auto.
  const std::string path = target.substr(1);
  const size_t eq = path.find('=');
  if (!target.empty() && target[0] == '/' && eq != std::string::npos && eq > 0 &&
      path.find_first_of("/?") == std::string::npos) {
    cs.params[path.substr(0, eq)] = path.substr(eq + 1);
    a.body = path.substr(0, eq) + "=" + value(path.substr(eq + 1)) + "&200 OK\r\n";
    return a;
  }
  return error(404, "Not Found\r\n", true);
}

}  // namespace camsim::server_internal
