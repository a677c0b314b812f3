/*
 * Joins the device list's URL building to the platform's browser launch.
 */
#include "app/camera_page.h"

#include "devicelist/page_url.h"
#include "platform/launcher.h"

using namespace model;

using namespace devicelist;

bool OpenCameraPage(const DeviceEntry& entry, int openMode, const platform::ProgramStarter& start) {
  const std::string url = devicelist::CameraPageUrl(entry, openMode);
  // Without a page there is nothing to launch, so `start` stays unused.
  if (url.empty()) return false;
  return platform::OpenUrlInBrowser(url, start);
}
