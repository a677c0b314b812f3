#include "discover/options.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace model;

#ifndef NORVA_VERSION
// Used when the build does not define the version; a definition must be a quoted string, because
// VersionText appends it to text.
#define NORVA_VERSION "0"
#endif

namespace discover {
namespace {

// The options that take a value.
bool TakesValue(const std::string& name) {
  // Both passes rely on this list: LongForms to accept an attached value, the main loop to fetch
  // the next word. A new option with a value needs an entry here and a branch in the loop.
  return name == "--lang" || name == "--interface" || name == "--allow-subnet" || name == "--jobs" ||
         name == "--password-file" || name == "--timeout-connect" || name == "--timeout-answer";
}

// A name missing here is refused before the branches are reached, while one listed without a
// branch would be accepted and do nothing.
bool IsKnown(const std::string& name) {
  for (const char* known :
       {"--help", "--version", "--json", "--table", "--csv", "--explain", "--password-prompt", "--password-stdin"})
    if (name == known) return true;
  return TakesValue(name);
}

// The short forms of the common options: -h, -V, -j N (or -jN), -i NAME,
// -e, -t, -J.  A short option that is not one of them is named by its
// letter alone: what follows it is never repeated (it may be a password).
const struct {
  // Letters are matched by case: j is --jobs, J is --json.
  char letter;
  const char* name;
} kShortOptions[] = {{'h', "--help"},     {'V', "--version"}, {'j', "--jobs"}, {'i', "--interface"},
                     {'e', "--explain"},  {'t', "--table"},   {'J', "--json"}};

// argv as long options: each short option becomes its long form, with its
// value as the next word.  Fails with the message for an unknown letter.
std::vector<std::string> LongForms(int argc, const char* const* argv, std::string& error) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Long options, plain words, a lone "-" and empty words pass through unchanged; the main loop
    // judges them.
    if (arg.size() < 2 || arg[0] != '-' || arg[1] == '-') {
      words.push_back(arg);
      continue;
    }
    const char* name = nullptr;
    for (const auto& option : kShortOptions)
      if (option.letter == arg[1]) name = option.name;
    if (name == nullptr) {
      // A space, a control character or a byte outside ASCII shows as "?", whether char is signed
      // or not, so the message cannot send control codes to the terminal.
      error = std::string("unknown option -") + (arg[1] > ' ' && arg[1] < 0x7F ? std::string(1, arg[1]) : "?");
      return words;
    }
    words.push_back(name);
    // "-j8" becomes "--jobs" and "8"; with "-j 8" the 8 simply follows as the next word. Flags
    // cannot be bundled: "-et" fails because -e takes no value.
    if (arg.size() > 2) {
      if (!TakesValue(name)) {
        error = std::string("-") + arg[1] + " takes no value";
        return words;
      }
      words.push_back(arg.substr(2));
    }
  }
  return words;
}

// At most three digits are read, so the value stays below 1000 and cannot overflow. Leading zeros
// are accepted, and jobs is left untouched on failure.
bool ParseJobs(const std::string& text, int& jobs) {
  if (text.empty() || text.size() > 3) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxJobs) return false;
  jobs = value;
  return true;
}

}  // namespace

std::optional<std::chrono::milliseconds> ParseTimeout(const std::string& text) {
  std::string number = text;
  double scale = 1000.0;
  // "ms" has to be tried before "s", as "500ms" ends in both. A bare "ms" is too short for this
  // test, loses its "s" below and fails on the letter "m".
  if (number.size() > 2 && number.compare(number.size() - 2, 2, "ms") == 0) {
    number.resize(number.size() - 2);
    scale = 1.0;
  } else if (number.size() > 1 && number.back() == 's') {
    number.pop_back();
  }
  if (number.empty() || number.size() > 12) return std::nullopt;
  int dots = 0;
  // Only digits and dots get past this loop, so strtod never sees a sign, an exponent, a hex
  // number or "inf".
  for (const char c : number) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return std::nullopt;
  }
  // "5." and ".5" are fine, but "1.2.3" and a lone dot are not.
  if (dots > 1 || number == ".") return std::nullopt;
  const double ms = std::strtod(number.c_str(), nullptr) * scale;
  // The range is 1 ms to 10 minutes after scaling: "2.5" gives 2500, while "0" and "0.5ms" are
  // refused. The negated comparison would also refuse a NaN.
  if (!(ms >= 1.0) || ms > 600000.0) return std::nullopt;
  // Adding a half before the cast rounds to the nearest millisecond, so "1.5ms" gives 2.
  return std::chrono::milliseconds(static_cast<long long>(ms + 0.5));
}

ParsedOptions ParseDiscoverOptions(int argc, const char* const* argv) {
  ParsedOptions parsed;
  std::string shortError;
  const std::vector<std::string> words = LongForms(argc, argv, shortError);
  if (!shortError.empty()) {
    parsed.error = shortError;
    return parsed;
  }
  std::vector<const char*> longArgv{argc > 0 ? argv[0] : "norva-discover"};
  for (const std::string& word : words) longArgv.push_back(word.c_str());
  argc = static_cast<int>(longArgv.size());
  argv = longArgv.data();
  DiscoverOptions& o = parsed.options;
  bool outputChosen = false;
  auto fail = [&parsed](std::string message) {
    if (parsed.error.empty()) parsed.error = std::move(message);
  };

  for (int i = 1; i < argc && parsed.error.empty(); ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0 || arg == "--") {
      // A stray word may be a password typed in the wrong place: not repeated.
      fail("unexpected argument (norva-discover takes options only)");
      break;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    std::optional<std::string> value;
    if (equals != std::string::npos) value = arg.substr(equals + 1);

    if (!IsKnown(name)) {
      if (name.find("pas") != std::string::npos || name.find("pw") != std::string::npos)
        fail(
            "the password is never taken from the command line: use --password-prompt, --password-stdin or "
            "--password-file PATH");
      else  // only the name is repeated, never what follows an "="
        fail("unknown option " + (name.size() <= 40 ? name : name.substr(0, 40) + "..."));
      break;
    }
    if (TakesValue(name)) {
      if (!value) {
        if (i + 1 >= argc) {
          fail(name + " needs a value");
          break;
        }
        value = argv[++i];
      }
    } else if (value) {
      fail(name + " takes no value");
      break;
    }

    auto choosePassword = [&](PasswordSource source) {
      if (o.password != PasswordSource::None)
        fail("choose one of --password-prompt, --password-stdin and --password-file");
      o.password = source;
    };
    auto chooseOutput = [&](OutputForm form) {
      if (outputChosen && o.output != form) fail("--json and --table exclude each other");
      outputChosen = true;
      o.output = form;
    };

    if (name == "--help")
      o.help = true;
    else if (name == "--version")
      o.version = true;
    else if (name == "--json")
      chooseOutput(OutputForm::Json);
    else if (name == "--table")
      chooseOutput(OutputForm::Table);
    else if (name == "--csv")
      chooseOutput(OutputForm::Csv);
    else if (name == "--explain")
      o.explain = true;
    else if (name == "--password-prompt")
      choosePassword(PasswordSource::Prompt);
    else if (name == "--password-stdin")
      choosePassword(PasswordSource::Stdin);
    else if (name == "--password-file") {
      choosePassword(PasswordSource::File);
      if (value->empty()) fail("--password-file needs a file name");
      o.passwordFile = *value;
    } else if (name == "--lang") {
      if (*value == "en")
        o.language = kEnglish;
      else if (*value == "ja")
        o.language = kJapanese;
      else
        fail("--lang takes en or ja");
    } else if (name == "--interface") {
      if (value->empty() || value->size() > 15 || value->find('/') != std::string::npos)
        fail("--interface takes an interface name, such as eth0");
      else
        o.interfaces.push_back(*value);
    } else if (name == "--allow-subnet") {
      const auto subnet = ParseSubnet(*value);
      if (!subnet)
        fail("--allow-subnet takes an IPv4 subnet ADDRESS/PREFIX, such as 192.168.20.0/24");
      else if (subnet->prefixLength < kShortestAllowedPrefix)
        fail("--allow-subnet takes a prefix of /8 or longer: a shorter one (such as 0.0.0.0/0 or 128.0.0.0/1) "
             "takes in public addresses across the Internet, where the password must not go");
      else
        o.allowedSubnets.push_back(*subnet);
    } else if (name == "--jobs") {
      if (!ParseJobs(*value, o.jobs)) fail("--jobs takes a number from 1 to " + std::to_string(kMaxJobs));
    } else if (name == "--timeout-connect" || name == "--timeout-answer") {
      const auto timeout = ParseTimeout(*value);
      if (!timeout)
        fail(name + " takes seconds (such as 3 or 2.5) or milliseconds (such as 500ms), at most 600 s");
      else
        (name == "--timeout-connect" ? o.connectTimeout : o.answerTimeout) = *timeout;
    }
  }
  return parsed;
}

std::optional<Subnet> ParseSubnet(const std::string& text) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  Subnet subnet;
  if (inet_pton(AF_INET, text.substr(0, slash).c_str(), &subnet.address) != 1) return std::nullopt;
  const std::string prefix = text.substr(slash + 1);
  // One or two digits at most, so stoi can neither throw nor overflow.
  if (prefix.empty() || prefix.size() > 2 || prefix.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  subnet.prefixLength = std::stoi(prefix);
  // 0 is a valid prefix and covers every address; 33 to 99 are refused.
  if (subnet.prefixLength > 32) return std::nullopt;
  return subnet;
}

// The limits and defaults in this text are written by hand, not taken from the constants, so a
// change to kMaxJobs or a default time-out has to be repeated here. The raw string ends at the
// first closing parenthesis followed by a double quote, a pair the text must not contain.
std::string HelpText() {
  return R"(usage: norva-discover [options]

Finds the NORVA IP cameras on the local network as the NORVA IP Camera
Utility's Search does (the probe system.id by UDP to port 80, as a limited
broadcast and as a multicast to 239.0.255.255 on every interface, three
bursts about a second apart) and prints the list.  With an admin password
it also reads each camera's firmware version over HTTP.

Output (standard output):
  --csv (the default)  the list as CSV, exactly the text that CTRL+C copies in
                       the window: a header line, every field in double
                       quotes, CR LF line ends
  -J, --json           one JSON array: an object per camera with every column,
                       the four version parts and the interface it answered on
  -t, --table          aligned columns for a terminal
  --lang en|ja         the language of the column titles and messages
                       (default: the locale's, as the window chooses it)

Interfaces:
  -i, --interface NAME search only this interface (repeatable); by default
                       every interface that is up, has an IPv4 address and is
                       not the loopback

Firmware versions (only with a password; the password is never read from
the command line or the environment, and never shown):
  --password-prompt    ask for it on the terminal, without echo
  --password-stdin     read it from the first line of standard input
  --password-file PATH read it from the first line of PATH; refused when the
                       file can be read by its group or by others (chmod 600)
  -j, --jobs N         ask up to N cameras at once (1 to 255, default 16);
                       each camera's own requests still go one after another.
                       --jobs 1 asks them one by one, as the window does
  --timeout-connect T  give up a connection attempt after T (default 3 s)
  --timeout-answer T   give up an answer T after the request (default 5 s)
                       T is seconds (3, 2.5) or milliseconds (500ms)
  --allow-subnet CIDR  also ask the cameras in this subnet (repeatable), such
                       as 192.168.20.0/24.  By default only a camera inside the
                       subnet of the interface its reply came in by is asked
                       (and so gets the password); one beyond a router is
                       listed without a version.  The prefix is /8 or longer
                       (10.0.0.0/8 at most): a shorter one, such as 0.0.0.0/0,
                       would take in public addresses across the Internet

Diagnosis:
  -e, --explain        after the search, on standard error: per interface the
                       probes sent, the datagrams received and why any was
                       rejected, whether UDP port 80 could be bound, and the
                       usual causes of a missing camera.  A short form is
                       printed whenever a search finds nothing.

  -h, --help           this text
  -V, --version        the program's version

Standard error carries the status line of the window ("Detected 3
products." or the version failure text), each failed connection's report in
the window's words, in list order, and a progress line while the versions
are read (when standard error is a terminal).  On a terminal every control
character, line break and tab of a camera's text shows as "?", in the list
and in the reports; redirected, the output keeps the window's bytes.

Ctrl+C stops the search: no new camera request starts, the requests under
way end within their time-outs, and what was found is printed.  A second
Ctrl+C abandons the requests under way at once.

UDP port 80 needs root or the port-80 helper norva-bind80 with the
capability; it lies in ../libexec/norva-search/ from this program's folder,
where the Debian package grants it:
  sudo setcap cap_net_bind_service=ep /usr/libexec/norva-search/norva-bind80
A copy of norva-discover given the capability itself drops it at start.

Exit status:
  0    the search ran (also when it found no camera)
  1    nothing could be searched (no usable interface, no socket), or the
       password could not be read
  2    a usage error
  130  stopped by Ctrl+C (143 by SIGTERM); the list found so far is printed
)";
}

// Starts from a std::string because two character pointers cannot be added.
std::string VersionText() { return std::string("norva-discover ") + NORVA_VERSION + "\n"; }

}  // namespace discover
