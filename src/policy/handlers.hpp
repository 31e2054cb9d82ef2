// The main window's traffic handlers: navigations, new-window requests and
// downloads. The shell installs them; pop-up windows carry none of them.
#pragma once

#include <string>

#include "host/app.hpp"
#include "host/window.hpp"

namespace plenora::policy {

// Lets the allowed schemes load; hands every other URL to the system and cancels.
host::NavigationHandler navigation_handler(host::App app);

// Opens trusted and local pop-ups in new windows; hands web and contact URLs
// to the system; refuses the rest.
host::NewWindowHandler popup_handler(host::App app, std::string service_domain);

// Places every download in the downloads folder under a free name.
host::DownloadHandler download_handler();

}  // namespace plenora::policy
