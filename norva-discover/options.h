// The command line of norva-discover.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "model/ui_text.h"
#include "platform/network_interfaces.h"

namespace discover {

enum class OutputForm { Csv, Json, Table };

using platform::Subnet;

// "ADDRESS/PREFIX": a dotted-decimal IPv4 address and 0 to 32.
std::optional<Subnet> ParseSubnet(const std::string& text);

// The shortest prefix --allow-subnet takes: the largest private range is a
// /8 (10.0.0.0/8); anything wider takes in public address space that no
// camera network the operator could mean lies in.
constexpr int kShortestAllowedPrefix = 8;
enum class PasswordSource { None, Prompt, Stdin, File };

struct DiscoverOptions {
  OutputForm output = OutputForm::Csv;
  std::optional<model::UiLanguageIndex> language;  // none: the locale's
  std::vector<std::string> interfaces;             // none: every interface that is up
  // Subnets beyond the interfaces' own whose cameras are still asked their
  // versions (and so get the password).
  std::vector<Subnet> allowedSubnets;
  int jobs = 16;
  PasswordSource password = PasswordSource::None;
  std::string passwordFile;
  std::chrono::milliseconds connectTimeout{3000};
  std::chrono::milliseconds answerTimeout{5000};
  bool explain = false;
  bool help = false;
  bool version = false;
};

constexpr int kMaxJobs = 255;

// Exit statuses.
constexpr int kExitSearched = 0;
constexpr int kExitNothingSearched = 1;
constexpr int kExitUsage = 2;

struct ParsedOptions {
  DiscoverOptions options;
  // Empty when the command line is good; otherwise a one-line message.  It
  // never repeats a value of the command line that could be a password.
  std::string error;
};

// Reads argv[1..argc-1].  Options take their value as the next argument or
// after "=".
ParsedOptions ParseDiscoverOptions(int argc, const char* const* argv);

// A time-out value: seconds with an optional fraction ("2.5"), or with a unit
// "ms" or "s"; more than 0 and at most 600 s.
std::optional<std::chrono::milliseconds> ParseTimeout(const std::string& text);

std::string HelpText();
std::string VersionText();

}  // namespace discover
