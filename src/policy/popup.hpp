// Pop-up requests of the main window: which become app windows, which go
// to the system, and how a pop-up window is described.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/app.hpp"
#include "host/url/url.hpp"
#include "host/window.hpp"
#include "policy/handoff.hpp"
#include "policy/requester.hpp"

namespace plenora::policy {

enum class PopupRoute { AppWindow, HandOff, Nothing };

// The first matching row: https to a trusted host, or about/blob/data, opens a
// window; http, https, mailto and tel go to the system; the rest get nothing.
PopupRoute route_popup(const url::Url& url, const TrustedHosts& trusted);

// Numbers pop-up windows for the whole process: never reset, never reused.
using PopupCounter = std::atomic<std::uint64_t>;
PopupCounter& process_popup_counter();

std::string popup_label(std::uint64_t number);

inline constexpr host::LogicalSize popup_inner_size{1100, 800};

// A window on about:blank that the engine then loads the request into, in the
// opener's browser environment, at the requested position if any. It carries
// only the title follower: no policy handlers, no scripts.
host::WindowOptions popup_window_options(std::string label, const host::PopupRequest& request);

using BuildWindow = std::function<host::Result<host::Window>(host::WindowOptions)>;

// Answers by the route, for the service's pages. Another site's get a window
// only for the trusted hosts: its blank, blob and data pop-ups are refused,
// its web addresses go to the system's browser only from the user's gesture,
// and its mail and telephone links as request_hand_off says. Takes a number
// before anything can fail, so a failed build uses it up.
host::PopupResponse answer_popup(const host::PopupRequest& request,
                                     const ServiceOrigins& service, PopupCounter& counter,
                                     const BuildWindow& build, const HandOffSeams& seams);

// The handler over the app's window building and the process-wide counter.
host::PopupHandler make_popup_handler(host::App app, ServiceOrigins service,
                                          HandOffSeams seams);

}  // namespace plenora::policy
