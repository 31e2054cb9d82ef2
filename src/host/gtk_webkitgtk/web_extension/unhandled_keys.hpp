// The history keys a page leaves unhandled, told by the web process to the
// browser side: WebKitGTK treats every arrow key as handled, so Alt+Left and
// Alt+Right never come back to the window as other unhandled keys do.
#pragma once

namespace plenora::host::gtk {

// Name of the message to the web view; its parameter is one of the two strings below.
inline constexpr char kUnhandledKeyMessage[] = "plenora-unhandled-key";
inline constexpr char kUnhandledBack[] = "back";
inline constexpr char kUnhandledForward[] = "forward";

}  // namespace plenora::host::gtk
