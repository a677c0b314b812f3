// What the program knows of the camera models, in one place: how each
// family is asked for its firmware version and how its answer is read, how
// many version parts it has, whether a failed query is reported, and which
// pages open its viewer and its setting page.
//
// Every decision tries its rules in a fixed order and the first rule that
// holds for the model name decides; the tests are case-sensitive, mostly
// substring tests ("TK-R41" also holds for "TK-R41Z"), a few whole-text
// tests.  The version decisions read one table of families (each family
// decides only what its row fills in); the two page decisions keep their own
// ordered rule lists, since they try the families in different orders.
#pragma once

#include <cstddef>
#include <string>

namespace model {

// How a camera is asked: a parameter request with the Basic credentials, or
// a plain request for a path, without them.
enum class RequestForm { Parameter, Plain };

// How the value is read out of a camera's answer.
enum class AnswerReading {
  NamedValue,            // after the parameter text and one character
  NamedValueWithEquals,  // after the parameter text followed by "="
  VersionText,           // a fixed count of characters after "Version:"
};

// What the firmware version query asks.
enum class VersionAsked {
  Revision,       // "system.software.revision" into part 0
  FourRevisions,  // its (net) (sys) (cam) (lens) forms into parts 0 to 3
  GetVersion,     // the plain page "GetVersion.cgi" into part 0
};

RequestForm CameraRequestForm(const char* model);
AnswerReading CameraAnswerReading(const char* model);
// The characters of a version text that a model gives after "Version:"; 0
// for a model that gives none.
std::size_t CameraVersionTextLength(const char* model);
VersionAsked CameraVersionAsked(const char* model);
// True for a model whose four revisions are followed by the question of its
// mode (which may rename it).
bool CameraAsksMode(const char* model);
// The name a camera takes when its mode says so.
constexpr char kModeModelName[] = "TK-R353YKP";
// True when the Version cell shows four parts.
bool CameraHasFourVersionParts(const char* model);
// False for the models whose failed version query leaves the status line
// as it is.
bool CameraVersionFailureReported(const char* model);

// The page a double click or the context menu opens: openMode 1 the setting
// page, any other value the viewer.  The address followed by the page's path
// (no scheme), "https://", the address and the path, or the address alone
// for a viewer without a page of its own; empty for a model with no pages.
std::string CameraPageUrl(const std::string& model, const std::string& address, int openMode);

}  // namespace model
