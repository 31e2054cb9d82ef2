// The main window's traffic handlers: navigations, pop-up requests and
// downloads. The shell installs them; pop-up windows carry none of them.
#pragma once

#include <string>
#include <string_view>

#include "host/app.hpp"
#include "host/window.hpp"

namespace plenora::policy {

// Lets the allowed schemes load; offers every other URL to the system and
// cancels. Questions to the user go over the window labelled `label`.
host::NavigationHandler navigation_handler(host::App app, std::string label,
                                           std::string_view service_domain);

// Opens trusted and local pop-ups in app windows; hands web and contact URLs
// to the system; refuses the rest. Less for pages of other sites.
host::PopupHandler popup_handler(host::App app, std::string label,
                                     std::string_view service_domain);

// Places every download in the downloads folder under a free name; another
// site's only from a gesture, a few a minute.
host::DownloadHandler download_handler(std::string_view service_domain);

}  // namespace plenora::policy
