#include "app/camera_page.h"

#include "devicelist/page_url.h"
#include "platform/launcher.h"

using namespace model;

using namespace devicelist;

PageLaunch OpenCameraPage(const DeviceEntry& entry, int openMode, const platform::ProgramStarter& start) {
  const std::string url = devicelist::CameraPageUrl(entry, openMode);
  if (url.empty()) return PageLaunch::kNoPage;
  if (!IsAnsweringAddress(entry)) return PageLaunch::kNotItsOwnAddress;
  return platform::OpenUrlInBrowser(url, start) ? PageLaunch::kOpened : PageLaunch::kBrowserFailed;
}
