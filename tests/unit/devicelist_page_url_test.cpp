// The URL of a camera's viewer or setting page, by model and radio choice.
#include <gtest/gtest.h>

#include "devicelist/page_url.h"
#include "support/device_entries.h"

using namespace model;

using namespace devicelist;

namespace {

using test_support::Entry;

// The expected URLs are built from this same address, so the patterns below need not repeat it.
constexpr const char* kAddress = "192.168.0.20";

// The URL in both modes; "" in a column means no page.  "@" stands for the
// address.
struct PageCase {
  const char* model;
  const char* viewer;
  const char* setting;
};

std::string Expand(const char* pattern) {
  std::string out;
  for (const char* p = pattern; *p; ++p) {
    if (*p == '@')
      out += kAddress;
    else
      out += *p;
  }
  return out;
}

// Some rules look for a name inside the model and others need the whole text. TK-P47 must match
// whole, or TK-P471 and TK-P47-OUTDOOR would get its pages; TK-S1 likewise must not pass for
// TK-S10. TK-R353X shows the same for TK-R353. A model that meets no rule gets the bare address as
// viewer and the basic menu as setting page.
const PageCase kCases[] = {
    // Setting rows 1 to 8: no viewer of their own.
    {"TK-R41", "@", "@/cgi-bin/r41display.cgi?r41networkbasic.html"},
    {"TK-R41Z", "@", "@/cgi-bin/r41display.cgi?r41networkbasic.html"},
    {"TK-R43", "@", "@/cgi-bin/r43display.cgi?r43networkbasic.html"},
    {"TK-R441", "@", "@/cgi-bin/r441display.cgi?r441networkbasic.html"},
    {"TK-M81", "@", "@/cgi-bin/m81display.cgi?m81networkbasic.html"},
    {"TK-M481", "@", "@/cgi-bin/m481display.cgi?m481networkbasic.html"},
    {"TK-R353N", "@", "@/cgi-bin/r353display.cgi?r353networkbasic.html"},
    {"TK-R351", "@", "@/cgi-bin/r351display.cgi?r351networkbasic.html"},
    {"TK-R353YKP", "@", "@/cgi-bin/r353display.cgi?r353networkbasic.html"},
    // The java pages.
    {"TK-P341", "@/java.html", "@/javaconfig.html"},
    {"TK-P87", "@/java.html", "@/javaconfig.html"},
    {"TK-L9", "@/java.html", "@/javaconfig.html"},
    {"TK-P97", "@/java.html", "@/javaconfig.html"},
    {"TK-P311", "@/java.html", "@/javaconfig.html"},
    {"TK-P471", "@/java.html", "@/javaconfig.html"},
    {"TK-P471Z", "@/java.html", "@/javaconfig.html"},
    // Whole-text tests.
    {"TK-R353", "@/cgi-bin/r353viewing.cgi?r353monitor_j.html", "@/cgi-bin/r353display.cgi?r353networkbasic.html"},
    {"TK-R353Z", "@/cgi-bin/r353viewing.cgi?r353monitor_j.html", "@/cgi-bin/r353display.cgi?r353networkbasic.html"},
    {"TK-R353X", "@", "@/cgi-bin/display.cgi?basicmenu1.html"},
    {"TK-P47", "@/cgi-bin/p47viewing.cgi?p47monitor.html", "@/cgi-bin/p47display.cgi?p47networkbasic.html"},
    {"TK-P47Z", "@/cgi-bin/p47viewing.cgi?p47monitor.html", "@/cgi-bin/p47display.cgi?p47networkbasic.html"},
    {"TK-P47ZZ", "@", "@/cgi-bin/display.cgi?basicmenu1.html"},
    {"TK-P47-OUTDOOR", "@", "@/cgi-bin/display.cgi?basicmenu1.html"},
    // The secure form.
    {"TK-G6", "https://@/g6viewer/g6monitor.html", "https://@/g6-cgi/g6display.cgi?g6networkbasic.html"},
    {"TK-G6PLUS", "https://@/g6viewer/g6monitor.html", "https://@/g6-cgi/g6display.cgi?g6networkbasic.html"},
    {"TK-P491", "@/cgi-bin/p491viewing.cgi?p491monitor.html", "@/cgi-bin/p491display.cgi?p491networkbasic.html"},
    // The S series.
    {"TK-S90", "@/cgi-bin/viewing.cgi?ptzviewer.html", "@/cgi-bin/display.cgi?basicmenu1.html"},
    {"TK-S490", "@/cgi-bin/viewing.cgi?ptzviewer.html", "@/cgi-bin/display.cgi?basicmenu1.html"},
    {"TK-S490RK", "@/cgi-bin/viewing.cgi?ptzviewer.html", "@/cgi-bin/display.cgi?basicmenu1.html"},
    {"TK-S980", "@/cgi-bin/viewing.cgi?ptzviewer.html", "@/cgi-bin/display.cgi?basicmenu1.html"},
    {"TK-S80", "@/cgi-bin/viewing.cgi?ptzviewer.html", "@/cgi-bin/display.cgi?basicmenu1.html"},
    {"TK-S480", "@/cgi-bin/viewing.cgi?ptzviewer.html", "@/cgi-bin/display.cgi?basicmenu1.html"},
    {"TK-S480RK", "@/cgi-bin/viewing.cgi?ptzviewer.html", "@/cgi-bin/display.cgi?basicmenu1.html"},
    {"TK-S10", "@/cgi-bin/viewing.cgi?ptzviewer.html", "@/cgi-bin/display.cgi?basicmenu1.html"},
    {"TK-S410", "@/cgi-bin/viewing.cgi?ptzviewer.html", "@/cgi-bin/display.cgi?basicmenu1.html"},
    {"TK-S410RK", "@/cgi-bin/viewing.cgi?ptzviewer.html", "@/cgi-bin/display.cgi?basicmenu1.html"},
    {"TK-S910YK", "@/cgi-bin/viewing.cgi?ptzviewer.html", "@/cgi-bin/display.cgi?basicmenu1.html"},
    {"TK-S1", "@", "@/cgi-bin/display.cgi?basicmenu1.html"},
    // Anything else.
    {"", "@", "@/cgi-bin/display.cgi?basicmenu1.html"},
    {"CAMERA", "@", "@/cgi-bin/display.cgi?basicmenu1.html"},
    {"tk-g6", "@", "@/cgi-bin/display.cgi?basicmenu1.html"},  // case-sensitive
    // The first rule that holds decides, in each table's own order.
    {"TK-G6/TK-P87", "https://@/g6viewer/g6monitor.html", "@/javaconfig.html"},
    {"TK-P341/TK-G6", "@/java.html", "@/javaconfig.html"},
    {"TK-R41/TK-G6", "https://@/g6viewer/g6monitor.html", "@/cgi-bin/r41display.cgi?r41networkbasic.html"},
    // No page at all.
    {"TK-F4", "", ""},
    {"TK-F6", "", ""},
    {"TK-F4-TK-G6", "", ""},
    {"XTK-F6X", "", ""},
};

// Viewer and setting page are decided separately, so one model can match different rules:
// TK-G6/TK-P87 takes its viewer from TK-G6 and its setting page from TK-P87. TK-F4 and TK-F6 come
// before both tables, since TK-F4-TK-G6 has no page although it contains TK-G6.
TEST(CameraPageUrl, EveryRowOfBothTables) {
  for (const PageCase& c : kCases) {
    // Both modes are asked of the same entry, so a difference in the result can come only from the
    // mode.
    const DeviceEntry e = Entry(c.model, kAddress);
    EXPECT_EQ(CameraPageUrl(e, 0), Expand(c.viewer)) << "viewer: " << c.model;
    EXPECT_EQ(CameraPageUrl(e, 1), Expand(c.setting)) << "setting: " << c.model;
  }
}

// Any value but 1, negative ones included, means the viewer. Two models are needed to show it: the
// viewer of TK-R41 is just the address, which a plain fallback would also return, while TK-P471
// has a path that only the viewer rules supply.
TEST(CameraPageUrl, OnlyModeOneSelectsTheSettingPage) {
  for (int mode : {-1, 0, 2, 100}) {
    EXPECT_EQ(CameraPageUrl(Entry("TK-R41", kAddress), mode), kAddress) << mode;
    EXPECT_EQ(CameraPageUrl(Entry("TK-P471", kAddress), mode), std::string(kAddress) + "/java.html") << mode;
  }
}

// The address goes into the URL unchecked and unescaped, spaces and a leading minus included. With
// an empty address the viewer of an unknown model is "", the same value as for a model without a
// page, so a caller cannot tell the two apart. The length of 64 at the end is 8 for the scheme, 15
// for the address and 41 for the path.
TEST(CameraPageUrl, AddressIsTakenAsStored) {
  const struct {
    const char* model;
    const char* address;
    int mode;
    const char* url;
  } cases[] = {
      {"TK-G6", "192.168.100.200", 1, "https://192.168.100.200/g6-cgi/g6display.cgi?g6networkbasic.html"},
      {"TK-X", "-x", 0, "-x"},
      {"TK-X", "a b", 1, "a b/cgi-bin/display.cgi?basicmenu1.html"},
      {"TK-X", "", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CameraPageUrl(Entry(c.model, c.address), c.mode), c.url) << c.address;
  // The longest URL: a 15-character address and the TK-G6 setting page.
  EXPECT_EQ(CameraPageUrl(Entry("TK-G6", "192.168.100.200"), 1).size(), 64u);
}

// Neither field has a terminator, so both reads must stop by size. A model of M alone meets no
// rule and leaves the bare address, which makes any byte read beyond its 16 characters visible in
// the result.
TEST(CameraPageUrl, FullFieldsStopAtTheirEnd) {
  DeviceEntry e = Entry("", "");
  std::memset(e.model, 'M', sizeof e.model);
  std::memset(e.ipAddress, '1', sizeof e.ipAddress);
  EXPECT_EQ(CameraPageUrl(e, 0), std::string(16, '1'));
}

}  // namespace
