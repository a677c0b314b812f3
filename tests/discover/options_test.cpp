// The command line: what each option sets, and every usage error with its
// one-line message, which never repeats what could be a password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discover/options.h"

using namespace model;

namespace {

using namespace discover;

// The argv pointers refer to the strings in `words`, which live until this function returns. No
// null pointer closes the array, so argc alone marks its end.
ParsedOptions Parse(std::vector<std::string> words) {
  std::vector<const char*> argv = {"norva-discover"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  return ParseDiscoverOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(DiscoverOptions, DefaultsAreTheWindowsValues) {
  const ParsedOptions p = Parse({});
  // Stops the test here on a usage error, since the option values checked below mean something
  // only after a successful parse.
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.output, OutputForm::Csv);
  EXPECT_FALSE(p.options.language.has_value());
  EXPECT_TRUE(p.options.interfaces.empty());
  EXPECT_EQ(p.options.jobs, 16);
  EXPECT_EQ(p.options.password, PasswordSource::None);
  EXPECT_EQ(p.options.connectTimeout.count(), 3000);
  EXPECT_EQ(p.options.answerTimeout.count(), 5000);
  EXPECT_FALSE(p.options.explain);
}

TEST(DiscoverOptions, EachOptionSetsItsValue) {
  const ParsedOptions p =
      Parse({"--json", "--lang", "ja", "--interface", "eth0", "--interface=eth1", "--jobs=64", "--password-file",
             "/etc/pw", "--timeout-connect", "500ms", "--timeout-answer=2.5", "--explain"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.output, OutputForm::Json);
  EXPECT_EQ(p.options.language, kJapanese);
  EXPECT_EQ(p.options.interfaces, (std::vector<std::string>{"eth0", "eth1"}));
  EXPECT_EQ(p.options.jobs, 64);
  EXPECT_EQ(p.options.password, PasswordSource::File);
  EXPECT_EQ(p.options.passwordFile, "/etc/pw");
  EXPECT_EQ(p.options.connectTimeout.count(), 500);
  EXPECT_EQ(p.options.answerTimeout.count(), 2500);
  EXPECT_TRUE(p.options.explain);

  EXPECT_EQ(Parse({"--table", "--lang=en"}).options.output, OutputForm::Table);
  EXPECT_EQ(Parse({"--password-prompt"}).options.password, PasswordSource::Prompt);
  EXPECT_EQ(Parse({"--password-stdin"}).options.password, PasswordSource::Stdin);
  EXPECT_EQ(Parse({"--jobs", "1"}).options.jobs, 1);
  EXPECT_EQ(Parse({"--jobs", "255"}).options.jobs, 255);
  EXPECT_TRUE(Parse({"--help"}).options.help);
  EXPECT_TRUE(Parse({"-h"}).options.help);
  EXPECT_TRUE(Parse({"--version"}).options.version);
  // The widest subnet taken is the largest private range, a /8.
  for (const char* subnet : {"10.0.0.0/8", "192.168.20.0/24", "10.77.1.5/32"}) {
    const ParsedOptions allowed = Parse({"--allow-subnet", subnet});
    EXPECT_EQ(allowed.error, "") << subnet;
    EXPECT_EQ(allowed.options.allowedSubnets.size(), 1u) << subnet;
  }
}

// The short forms of the common options, a value as the next word or
// joined to the letter.
TEST(DiscoverOptions, ShortFormsOfTheCommonOptions) {
  EXPECT_TRUE(Parse({"-h"}).options.help);
  EXPECT_TRUE(Parse({"-V"}).options.version);
  EXPECT_EQ(Parse({"-j", "4"}).options.jobs, 4);
  EXPECT_EQ(Parse({"-j4"}).options.jobs, 4);
  EXPECT_EQ(Parse({"-i", "eth0", "-ieth1"}).options.interfaces, (std::vector<std::string>{"eth0", "eth1"}));
  EXPECT_TRUE(Parse({"-e"}).options.explain);
  EXPECT_EQ(Parse({"-t"}).options.output, OutputForm::Table);
  EXPECT_EQ(Parse({"-J"}).options.output, OutputForm::Json);
  // Letter case separates two options here: -J selects JSON, whereas -j takes the number of jobs.
  const ParsedOptions p = Parse({"-J", "-j", "2", "--password-stdin", "-e"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.jobs, 2);
  EXPECT_EQ(p.options.password, PasswordSource::Stdin);
}

TEST(DiscoverOptions, TimeoutValues) {
  struct Case {
    const char* text;
    long long ms;  // -1: refused
  };
  // Accepted values run from 1 ms ("0.001") to 600 s. "0.0004" is refused because it is less than
  // a millisecond, and so are an exponent, a sign, a unit without a number and a blank before the
  // unit.
  const Case cases[] = {{"3", 3000}, {"2.5", 2500}, {"3s", 3000},   {"500ms", 500}, {"0.001", 1}, {"600", 600000},
                        {"0", -1},   {"601", -1},   {"-1", -1},     {"", -1},       {"1e3", -1},  {"ms", -1},
                        {".", -1},   {"1.2.3", -1}, {"0.0004", -1}, {"3 s", -1}};
  for (const Case& c : cases) {
    const auto value = ParseTimeout(c.text);
    // A refused text must give no value at all. In the other branch an empty result is compared as
    // -1, so a wrong refusal fails the check without reading an empty optional.
    if (c.ms < 0)
      EXPECT_FALSE(value.has_value()) << c.text;
    else
      EXPECT_EQ(value ? value->count() : -1, c.ms) << c.text;
  }
}

TEST(DiscoverOptions, UsageErrorsAreOneLineAndNeverEchoASecret) {
  struct Case {
    std::vector<std::string> words;
    const char* message;  // a part of the message
  };
  const Case cases[] = {
      {{"--json", "--table"}, "exclude each other"},
      {{"--password-stdin", "--password-prompt"}, "choose one of"},
      {{"--password-file"}, "needs a value"},
      {{"--password-file="}, "needs a file name"},
      {{"--password", "Secr3t!"}, "never taken from the command line"},
      {{"--password=Secr3t!"}, "never taken from the command line"},
      {{"--passwd=Secr3t!"}, "never taken from the command line"},
      {{"--pasword=Secr3t!"}, "never taken from the command line"},
      {{"--verbose=Secr3t!"}, "unknown option --verbose"},
      {{"Secr3t!"}, "unexpected argument"},
      {{"-p", "Secr3t!"}, "unknown option -p"},
      {{"-pSecr3t!"}, "unknown option -p"},
      {{"-eSecr3t!"}, "-e takes no value"},
      {{"-j"}, "--jobs needs a value"},
      {{"-j", "0"}, "from 1 to 255"},
      {{"-"}, "unexpected argument"},
      {{"--lang", "de"}, "--lang takes en or ja"},
      {{"--jobs", "0"}, "from 1 to 255"},
      {{"--jobs", "256"}, "from 1 to 255"},
      {{"--jobs", "4x"}, "from 1 to 255"},
      {{"--jobs"}, "--jobs needs a value"},
      {{"--timeout-connect", "forever"}, "--timeout-connect takes seconds"},
      {{"--interface", ""}, "--interface takes an interface name"},
      {{"--interface", "a/b"}, "--interface takes an interface name"},
      {{"--explain=Secr3t!"}, "--explain takes no value"},
      {{"--allow-subnet", "10.0.0.0"}, "--allow-subnet takes an IPv4 subnet"},
      {{"--allow-subnet", "10.0.0.0/33"}, "--allow-subnet takes an IPv4 subnet"},
      {{"--allow-subnet", "0.0.0.0/0"}, "--allow-subnet takes a prefix of /8 or longer"},
      {{"--allow-subnet", "128.0.0.0/1"}, "--allow-subnet takes a prefix of /8 or longer"},
      {{"--allow-subnet=8.0.0.0/7"}, "--allow-subnet takes a prefix of /8 or longer"},
      {{"--"}, "unexpected argument"},
  };
  for (const Case& c : cases) {
    const ParsedOptions p = Parse(c.words);
    EXPECT_NE(p.error.find(c.message), std::string::npos) << c.words[0] << ": " << p.error;
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
    EXPECT_EQ(p.error.find("Secr3t"), std::string::npos) << p.error;
  }
}

TEST(DiscoverOptions, HelpNamesEveryOptionAndTheExitStatuses) {
  const std::string help = HelpText();
  // The last two entries are no options: they check through the same loop that the help describes
  // the exit statuses.
  for (const char* option :
       {"--json", "--table", "--lang", "--interface", "--password-prompt", "--password-stdin", "--password-file",
        "--jobs", "--timeout-connect", "--timeout-answer", "--explain", "--help", "--version", "Exit status", "130"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  // The capability goes to the port-80 helper: a copy of norva-discover
  // capped by hand drops it at start, so the help never advises one.
  EXPECT_NE(help.find("setcap cap_net_bind_service=ep /usr/libexec/norva-search/norva-bind80"), std::string::npos);
  EXPECT_EQ(help.find("/path/to/norva-discover"), std::string::npos);
}

}  // namespace
