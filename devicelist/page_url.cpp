#include "devicelist/page_url.h"

#include "model/cell_text.h"

namespace {

enum class Test { Contains, Equals, ContainsSeriesS, Any };
enum class Form { Path, Secure, Bare };

struct PageRule {
  Test test;
  const char* name;  // for Contains and Equals
  Form form;
  const char* path;
};

// The S series: a model containing any of these names.
const char* const kSeriesS[] = {"TK-S90",  "TK-S490", "TK-S490RK", "TK-S980",   "TK-S80",   "TK-S480",
                                "TK-S480RK", "TK-S10",  "TK-S410",   "TK-S410RK", "TK-S910YK"};

// Tried in order; the first rule that holds decides.
const PageRule kSettingPageRules[] = {
    {Test::Contains, "TK-R41", Form::Path, "/cgi-bin/r41display.cgi?r41networkbasic.html"},
    {Test::Contains, "TK-R43", Form::Path, "/cgi-bin/r43display.cgi?r43networkbasic.html"},
    {Test::Contains, "TK-R441", Form::Path, "/cgi-bin/r441display.cgi?r441networkbasic.html"},
    {Test::Contains, "TK-M81", Form::Path, "/cgi-bin/m81display.cgi?m81networkbasic.html"},
    {Test::Contains, "TK-M481", Form::Path, "/cgi-bin/m481display.cgi?m481networkbasic.html"},
    {Test::Contains, "TK-R353N", Form::Path, "/cgi-bin/r353display.cgi?r353networkbasic.html"},
    {Test::Contains, "TK-R351", Form::Path, "/cgi-bin/r351display.cgi?r351networkbasic.html"},
    {Test::Contains, "TK-R353YKP", Form::Path, "/cgi-bin/r353display.cgi?r353networkbasic.html"},
    {Test::Contains, "TK-P341", Form::Path, "/javaconfig.html"},
    {Test::Contains, "TK-P87", Form::Path, "/javaconfig.html"},
    {Test::Contains, "TK-L9", Form::Path, "/javaconfig.html"},
    {Test::Contains, "TK-P97", Form::Path, "/javaconfig.html"},
    {Test::Contains, "TK-P311", Form::Path, "/javaconfig.html"},
    {Test::Contains, "TK-P471", Form::Path, "/javaconfig.html"},
    {Test::Equals, "TK-R353", Form::Path, "/cgi-bin/r353display.cgi?r353networkbasic.html"},
    {Test::Equals, "TK-R353Z", Form::Path, "/cgi-bin/r353display.cgi?r353networkbasic.html"},
    {Test::Equals, "TK-P47", Form::Path, "/cgi-bin/p47display.cgi?p47networkbasic.html"},
    {Test::Equals, "TK-P47Z", Form::Path, "/cgi-bin/p47display.cgi?p47networkbasic.html"},
    {Test::Contains, "TK-G6", Form::Secure, "/g6-cgi/g6display.cgi?g6networkbasic.html"},
    {Test::Contains, "TK-P491", Form::Path, "/cgi-bin/p491display.cgi?p491networkbasic.html"},
    {Test::ContainsSeriesS, nullptr, Form::Path, "/cgi-bin/display.cgi?basicmenu1.html"},
    {Test::Any, nullptr, Form::Path, "/cgi-bin/display.cgi?basicmenu1.html"},
};

const PageRule kViewerRules[] = {
    {Test::Equals, "TK-R353", Form::Path, "/cgi-bin/r353viewing.cgi?r353monitor_j.html"},
    {Test::Equals, "TK-R353Z", Form::Path, "/cgi-bin/r353viewing.cgi?r353monitor_j.html"},
    {Test::Contains, "TK-P341", Form::Path, "/java.html"},
    {Test::Equals, "TK-P47", Form::Path, "/cgi-bin/p47viewing.cgi?p47monitor.html"},
    {Test::Equals, "TK-P47Z", Form::Path, "/cgi-bin/p47viewing.cgi?p47monitor.html"},
    {Test::Contains, "TK-G6", Form::Secure, "/g6viewer/g6monitor.html"},
    {Test::Contains, "TK-P87", Form::Path, "/java.html"},
    {Test::Contains, "TK-L9", Form::Path, "/java.html"},
    {Test::Contains, "TK-P97", Form::Path, "/java.html"},
    {Test::Contains, "TK-P311", Form::Path, "/java.html"},
    {Test::Contains, "TK-P471", Form::Path, "/java.html"},
    {Test::Contains, "TK-P491", Form::Path, "/cgi-bin/p491viewing.cgi?p491monitor.html"},
    {Test::ContainsSeriesS, nullptr, Form::Path, "/cgi-bin/viewing.cgi?ptzviewer.html"},
    {Test::Any, nullptr, Form::Bare, ""},
};

bool Holds(const PageRule& rule, const std::string& model) {
  switch (rule.test) {
    case Test::Any:
      return true;
    case Test::Equals:
      return model == rule.name;
    case Test::Contains:
      return model.find(rule.name) != std::string::npos;
    case Test::ContainsSeriesS:
      for (const char* name : kSeriesS)
        if (model.find(name) != std::string::npos) return true;
      return false;
  }
  return false;
}

template <std::size_t N>
std::string UrlByRules(const PageRule (&rules)[N], const std::string& model, const std::string& address) {
  for (const PageRule& rule : rules) {
    if (!Holds(rule, model)) continue;
    switch (rule.form) {
      case Form::Path:
        return address + rule.path;
      case Form::Secure:
        return "https://" + address + rule.path;
      case Form::Bare:
        return address;
    }
  }
  return address;  // not reached: the last rule holds for every model
}

}  // namespace

std::string CameraPageUrl(const DeviceEntry& entry, int openMode) {
  const std::string model = FieldText(entry.model);
  if (model.find("TK-F4") != std::string::npos || model.find("TK-F6") != std::string::npos) return {};
  const std::string address = FieldText(entry.ipAddress);
  return openMode == 1 ? UrlByRules(kSettingPageRules, model, address) : UrlByRules(kViewerRules, model, address);
}
