// Downloads of one web view (ICoreWebView2_4): the handler places them, the
// engine's own download UI stays hidden, and the end of each is reported once.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "host/download_progress.hpp"
#include "host/win32_webview2/com_ptr.hpp"
#include "host/win32_webview2/webview2.hpp"
#include "host/window.hpp"

namespace plenora::host::win32 {

// Fills in where a starting download came from (DownloadStarting itself says
// neither the document nor whether the user asked for it).
using DownloadOrigin = std::function<void(DownloadStarted&)>;

// How the engine's proposals are named: Plain when it proposes in an empty
// folder of ours, EngineNumbered when it proposes in its default folder (the
// user's Downloads), where it has already numbered a taken name " (n)".
enum class ProposedNames { Plain, EngineNumbered };

// Points the profile of view's environment at an empty folder of ours inside
// the profile's folder, where the runtime allows it (ICoreWebView2_13), so
// that the engine numbers no proposal of its own; EngineNumbered otherwise.
ProposedNames propose_in_a_folder_of_ours(const com_ptr<webview2::ICoreWebView2>& view);

// Listens to view's DownloadStarting; what undoes that goes to removers. A
// runtime without downloads on its web view is no failure: nothing is watched.
// Each download that goes ahead is counted in progress from start to end. An
// engine-numbered proposal whose plain name is taken in the downloads folder
// is placed from the plain name.
HRESULT watch_downloads(const com_ptr<webview2::ICoreWebView2>& view, DownloadHandler handler,
                        ProposedNames proposals, std::weak_ptr<DownloadProgress> progress,
                        std::vector<std::function<void()>>& removers,
                        DownloadOrigin origin = nullptr);

}  // namespace plenora::host::win32
