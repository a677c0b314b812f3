/*
 * Answers each question about a model name by walking constant tables from the top. The version
 * questions go through Deciding, which skips rows that leave the question open, and fall back to a
 * default written in the calling function. Functions that loop over kFamilies themselves ask
 * something else: whether a matching row carries a certain value. CameraPageUrl first drops models
 * without pages, then hands one of two rule lists to UrlByRules. Nothing here changes at run time,
 * so the calls may come in any order.
 */
#include "model/camera_models.h"

#include <cstring>

namespace model {

namespace {

enum class NameTest { Contains, Equals, SeriesS, Any };

// `name` is read for Contains and Equals alone, so SeriesS and Any rules can carry a null one.
// `model` must be a NUL-terminated string, since it goes straight to strcmp and strstr.
bool Holds(NameTest test, const char* name, const char* model) {
  static const char* const kSeriesS[] = {"TK-S90",    "TK-S490", "TK-S490RK", "TK-S980",   "TK-S80",   "TK-S480",
                                         "TK-S480RK", "TK-S10",  "TK-S410",   "TK-S410RK", "TK-S910YK"};
  switch (test) {
    case NameTest::Any:
      return true;
    case NameTest::Equals:
      return std::strcmp(model, name) == 0;
    case NameTest::Contains:
      return std::strstr(model, name) != nullptr;
    // One rule stands for a whole group: a model holds when any of the listed texts occurs
    // anywhere in it.
    case NameTest::SeriesS:
      for (const char* series : kSeriesS)
        if (std::strstr(model, series) != nullptr) return true;
      return false;
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return false;
}

// --- The families, for the version query and its reports -------------------
//
// A family decides only what its row fills in: `Not` leaves a decision to
// a later row, or to the default below the table.
enum class Decides { Not, Yes };

// Each Decides field guards the values that follow it: Deciding passes over a row whose guard is
// Not, so the value beside it is mere filler. failureReported and hasPages have no guard and count
// for every model the row matches.
struct Family {
  const char* name;  // every row is a substring test
  // The request form.
  Decides request;
  RequestForm form;
  // The reading of the answer, and for a version text its length.
  Decides reading;
  // CameraVersionTextLength reads this without looking at the guard, so a row with reading Not
  // that carried VersionText would still hand out its textLength.
  AnswerReading answer;
  std::size_t textLength;
  // What the query asks, and whether the mode follows.
  Decides query;
  VersionAsked asks;
  // Shares the guard of `asks`: both come from the first matching row whose query is Yes.
  bool asksMode;
  // Whether a failed query is reported, and whether the model has pages.
  bool failureReported;
  bool hasPages;
};

constexpr Decides N = Decides::Not;
constexpr Decides Y = Decides::Yes;
constexpr RequestForm kParam = RequestForm::Parameter;
constexpr RequestForm kPlain = RequestForm::Plain;
constexpr AnswerReading kNamed = AnswerReading::NamedValue;
constexpr AnswerReading kEquals = AnswerReading::NamedValueWithEquals;
constexpr AnswerReading kText = AnswerReading::VersionText;
constexpr VersionAsked kRevision = VersionAsked::Revision;
constexpr VersionAsked kFour = VersionAsked::FourRevisions;
constexpr VersionAsked kGetVersion = VersionAsked::GetVersion;

// Tried from the top; the first row that holds and decides wins.
constexpr Family kFamilies[] = {
    // name        request        reading                query                   reported pages
    {"TK-R353N", N, kParam, N, kNamed, 0, Y, kFour, true, true, true},
    {"TK-R35", N, kParam, N, kNamed, 0, Y, kFour, false, true, true},
    {"TK-G6", Y, kParam, Y, kNamed, 0, Y, kRevision, false, true, true},
    {"TK-P491", Y, kParam, Y, kNamed, 0, Y, kRevision, false, true, true},
    {"TK-F6", N, kParam, Y, kEquals, 0, N, kRevision, false, false, false},
    {"TK-F4", N, kParam, N, kNamed, 0, N, kRevision, false, false, false},
    {"TK-P341", Y, kPlain, Y, kText, 5, Y, kGetVersion, false, true, true},
    {"TK-P87", Y, kPlain, Y, kText, 3, Y, kGetVersion, false, true, true},
    {"TK-L9", Y, kPlain, Y, kText, 5, Y, kGetVersion, false, true, true},
    {"TK-P97", Y, kPlain, Y, kText, 5, Y, kGetVersion, false, true, true},
    {"TK-P311", Y, kPlain, Y, kText, 0, Y, kGetVersion, false, true, true},
    {"TK-P471", Y, kPlain, Y, kText, 5, Y, kGetVersion, false, true, true},
};

// The first row that holds for the model and decides `what`; null when none.
template <typename Decision>
const Family* Deciding(const char* model, Decision what) {
  // Row order matters where names overlap. A TK-R353N model matches both the TK-R353N and the
  // TK-R35 row, and the longer name must come first for asksMode to come out true. For the request
  // form both rows say Not, no later row matches, and the result is null.
  for (const Family& family : kFamilies)
    if (family.*what == Decides::Yes && Holds(NameTest::Contains, family.name, model)) return &family;
  return nullptr;
}

// --- The pages ---------------------------------------------------------------

enum class PageForm { Path, Secure, Bare };

// `path` begins with a slash because it is appended directly to the address. Bare rules do not use
// it.
struct PageRule {
  NameTest test;
  const char* name;  // for Contains and Equals
  PageForm form;
  const char* path;
};

// Tried in order; the first rule that holds decides.
const PageRule kSettingPageRules[] = {
    {NameTest::Contains, "TK-R41", PageForm::Path, "/cgi-bin/r41display.cgi?r41networkbasic.html"},
    {NameTest::Contains, "TK-R43", PageForm::Path, "/cgi-bin/r43display.cgi?r43networkbasic.html"},
    {NameTest::Contains, "TK-R441", PageForm::Path, "/cgi-bin/r441display.cgi?r441networkbasic.html"},
    {NameTest::Contains, "TK-M81", PageForm::Path, "/cgi-bin/m81display.cgi?m81networkbasic.html"},
    {NameTest::Contains, "TK-M481", PageForm::Path, "/cgi-bin/m481display.cgi?m481networkbasic.html"},
    {NameTest::Contains, "TK-R353N", PageForm::Path, "/cgi-bin/r353display.cgi?r353networkbasic.html"},
    {NameTest::Contains, "TK-R351", PageForm::Path, "/cgi-bin/r351display.cgi?r351networkbasic.html"},
    {NameTest::Contains, "TK-R353YKP", PageForm::Path, "/cgi-bin/r353display.cgi?r353networkbasic.html"},
    {NameTest::Contains, "TK-P341", PageForm::Path, "/javaconfig.html"},
    {NameTest::Contains, "TK-P87", PageForm::Path, "/javaconfig.html"},
    {NameTest::Contains, "TK-L9", PageForm::Path, "/javaconfig.html"},
    {NameTest::Contains, "TK-P97", PageForm::Path, "/javaconfig.html"},
    {NameTest::Contains, "TK-P311", PageForm::Path, "/javaconfig.html"},
    {NameTest::Contains, "TK-P471", PageForm::Path, "/javaconfig.html"},
    {NameTest::Equals, "TK-R353", PageForm::Path, "/cgi-bin/r353display.cgi?r353networkbasic.html"},
    {NameTest::Equals, "TK-R353Z", PageForm::Path, "/cgi-bin/r353display.cgi?r353networkbasic.html"},
    {NameTest::Equals, "TK-P47", PageForm::Path, "/cgi-bin/p47display.cgi?p47networkbasic.html"},
    {NameTest::Equals, "TK-P47Z", PageForm::Path, "/cgi-bin/p47display.cgi?p47networkbasic.html"},
    {NameTest::Contains, "TK-G6", PageForm::Secure, "/g6-cgi/g6display.cgi?g6networkbasic.html"},
    {NameTest::Contains, "TK-P491", PageForm::Path, "/cgi-bin/p491display.cgi?p491networkbasic.html"},
    {NameTest::SeriesS, nullptr, PageForm::Path, "/cgi-bin/display.cgi?basicmenu1.html"},
    {NameTest::Any, nullptr, PageForm::Path, "/cgi-bin/display.cgi?basicmenu1.html"},
};

// TK-R353 is a whole-text test here, so a TK-R353N, which has a setting page, runs on to the last
// rule and gets the bare address. SeriesS must stay above Any, which would otherwise take its
// models and lose them their viewer path.
const PageRule kViewerRules[] = {
    {NameTest::Equals, "TK-R353", PageForm::Path, "/cgi-bin/r353viewing.cgi?r353monitor_j.html"},
    {NameTest::Equals, "TK-R353Z", PageForm::Path, "/cgi-bin/r353viewing.cgi?r353monitor_j.html"},
    {NameTest::Contains, "TK-P341", PageForm::Path, "/java.html"},
    {NameTest::Equals, "TK-P47", PageForm::Path, "/cgi-bin/p47viewing.cgi?p47monitor.html"},
    {NameTest::Equals, "TK-P47Z", PageForm::Path, "/cgi-bin/p47viewing.cgi?p47monitor.html"},
    {NameTest::Contains, "TK-G6", PageForm::Secure, "/g6viewer/g6monitor.html"},
    {NameTest::Contains, "TK-P87", PageForm::Path, "/java.html"},
    {NameTest::Contains, "TK-L9", PageForm::Path, "/java.html"},
    {NameTest::Contains, "TK-P97", PageForm::Path, "/java.html"},
    {NameTest::Contains, "TK-P311", PageForm::Path, "/java.html"},
    {NameTest::Contains, "TK-P471", PageForm::Path, "/java.html"},
    {NameTest::Contains, "TK-P491", PageForm::Path, "/cgi-bin/p491viewing.cgi?p491monitor.html"},
    {NameTest::SeriesS, nullptr, PageForm::Path, "/cgi-bin/viewing.cgi?ptzviewer.html"},
    {NameTest::Any, nullptr, PageForm::Bare, ""},
};

// Inside this template N is the length of the rule list, deduced from the argument, and hides the
// Decides constant of the same name. Taking the array by reference keeps that length, so the lists
// need no end marker.
template <std::size_t N>
std::string UrlByRules(const PageRule (&rules)[N], const std::string& model, const std::string& address) {
  for (const PageRule& rule : rules) {
    if (!Holds(rule.test, rule.name, model.c_str())) continue;
    switch (rule.form) {
      case PageForm::Path:
        return address + rule.path;
      case PageForm::Secure:
        return "https://" + address + rule.path;
      case PageForm::Bare:
        return address;
    }
  }
  return address;  // not reached: the last rule holds for every model
}

}  // namespace

// TK-P87 gives Plain from its row; TK-F6 has a row too, but one that leaves the request open, so
// it gets the default.
RequestForm CameraRequestForm(const char* model) {
  const Family* family = Deciding(model, &Family::request);
  return family ? family->form : RequestForm::Parameter;
}

// TK-F6 is the row that yields NamedValueWithEquals. A TK-R35 model matches a row that leaves the
// reading open and ends at NamedValue.
AnswerReading CameraAnswerReading(const char* model) {
  const Family* family = Deciding(model, &Family::reading);
  return family ? family->answer : AnswerReading::NamedValue;
}

// A result of 0 does not show that the model gives no version text: TK-P311 is read as VersionText
// and has length 0 as well. CameraAnswerReading tells the two apart.
std::size_t CameraVersionTextLength(const char* model) {
  // Only the families that read a version text give it a length.
  for (const Family& family : kFamilies)
    if (family.answer == AnswerReading::VersionText && Holds(NameTest::Contains, family.name, model))
      return family.textLength;
  return 0;
}

// TK-F4 and TK-F6 leave the query open, so they are asked for the single revision like a model
// without a row.
VersionAsked CameraVersionAsked(const char* model) {
  const Family* family = Deciding(model, &Family::query);
  return family ? family->asks : VersionAsked::Revision;
}

// Uses the same deciding row as CameraVersionAsked, so the mode question cannot be paired with
// another family's query.
bool CameraAsksMode(const char* model) {
  const Family* family = Deciding(model, &Family::query);
  return family != nullptr && family->asksMode;
}

// Derived from the query itself, so the cell shows four parts exactly when four are asked for. A
// camera renamed to kModeModelName still contains "TK-R35" and keeps its four parts, but no longer
// matches TK-R353N, so its mode is not asked again.
bool CameraHasFourVersionParts(const char* model) { return CameraVersionAsked(model) == VersionAsked::FourRevisions; }

// One matching row with false is enough, wherever it stands in the table; a model that matches no
// row is reported.
bool CameraVersionFailureReported(const char* model) {
  for (const Family& family : kFamilies)
    if (!family.failureReported && Holds(NameTest::Contains, family.name, model)) return false;
  return true;
}

// The pages check must come before the rule lists: both end in an Any rule, which would give a
// TK-F4 or TK-F6 a URL as well.
std::string CameraPageUrl(const std::string& model, const std::string& address, int openMode) {
  for (const Family& family : kFamilies)
    if (!family.hasPages && Holds(NameTest::Contains, family.name, model.c_str())) return {};
  return openMode == 1 ? UrlByRules(kSettingPageRules, model, address) : UrlByRules(kViewerRules, model, address);
}

}  // namespace model
