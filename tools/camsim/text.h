// Small text helpers of the camera simulator: escaping for the log,
// percent-decoding for the scenario file, Base64 decoding for the
// Authorization header, dotted addresses.
#pragma once

#include <netinet/in.h>

#include <string>
#include <string_view>

namespace camsim {

// Printable ASCII stays as it is; \r \n \t \0 \\ \" become C escapes and every
// other byte becomes \xHH.  One line of log output never holds a raw line break.
std::string Escape(std::string_view bytes);

// %XX (two hex digits) stands for one byte; any other "%" is an error.
bool PercentDecode(std::string_view in, std::string& out);

// RFC 4648 Base64 with the standard alphabet; padding required, no white space.
bool DecodeBase64(std::string_view in, std::string& out);

std::string AddressText(in_addr addr);
std::string EndpointText(const sockaddr_in& sa);
bool ParseAddress(std::string_view text, in_addr& out);

bool StartsWith(std::string_view s, std::string_view prefix);
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace camsim
