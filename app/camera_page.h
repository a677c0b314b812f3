// Opening a camera's page in the browser.
#pragma once

#include "model/device_table.h"
#include "platform/launcher.h"

enum class PageLaunch {
  kOpened,
  kNoPage,            // the model has no pages: nothing is said
  kNotItsOwnAddress,  // the reply that listed the camera came from another address
  kBrowserFailed,
};

// Builds the URL of the entry's page (devicelist::CameraPageUrl) and starts
// the browser on it (with `start`).  Only a camera whose reply named, in
// plain dotted-decimal form, the very address it came from gets its page
// opened (model::IsAnsweringAddress): any host on the LAN can send a reply
// that names another host, or a web address, whose page could then ask for
// the admin password in the browser.
PageLaunch OpenCameraPage(const model::DeviceEntry& entry, int openMode, const platform::ProgramStarter& start);
