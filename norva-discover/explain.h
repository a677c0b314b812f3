// Why a camera was not found, or has no version: the facts of one search in
// words.
#pragma once

#include <string>
#include <vector>

#include "camera/version_collection.h"
#include "discover/output.h"
#include "discover/search.h"
#include "model/ui_text.h"

namespace discover {

struct ExplainInput {
  const SearchFacts* facts = nullptr;
  model::UiLanguageIndex language = model::kEnglish;
  int camerasFound = 0;
  bool tableFull = false;
  bool versionsAsked = false;
  bool passwordGiven = false;  // says why none were asked
  camera::VersionResult versions;
  // The list as printed: each camera without a version is named with the
  // reason, in list order.
  std::vector<CameraRow> rows;
  // What the run has cost so far: processor time (user and system) and
  // peak resident memory; negative when unknown.
  long cpuMs = -1;
  long peakMemoryKiB = -1;
};

// The full explanation (--explain): per socket the probes sent and any send
// error, whether UDP port 80 could be bound and the reply group joined, the
// datagrams received and what became of them with a few senders each; the
// version queries and each camera without a version with its reason; the
// usual causes that the facts point to.
std::string ExplainText(const ExplainInput& input);

// The short form printed whenever a search finds nothing: one line per
// socket and any fact that stands out, and the hint to --explain.
std::string ShortExplainText(const SearchFacts& facts, model::UiLanguageIndex language = model::kEnglish);

// The description of a datagram's verdict in `language`.
std::string VerdictText(discovery::DatagramVerdict verdict, model::UiLanguageIndex language);

}  // namespace discover
