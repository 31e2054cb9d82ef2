// The one way policy code gives a URL to the system's default handler.
#pragma once

#include <functional>
#include <string_view>

#include "host/url/url.hpp"

namespace plenora::policy {

// Opens a URL's text with the system's default handler for its kind; what
// the system makes of it is not reported back.
using SystemOpen = std::function<void(std::string_view href)>;

enum class HandOff { Passed, Withheld };

// Gives the URL's full text to open, unless its scheme is one whose handler
// is known to start code or show files a page chooses (file, smb, nfs, drive
// letters, ms-msdt, search-ms and the like; the table is in handoff.cpp).
HandOff hand_off(const url::Url& url, const SystemOpen& open);

}  // namespace plenora::policy
