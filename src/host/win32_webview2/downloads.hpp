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

// Listens to view's DownloadStarting; what undoes that goes to removers. A
// runtime without downloads on its web view is no failure: nothing is watched.
// Each download that goes ahead is counted in progress from start to end.
HRESULT watch_downloads(const com_ptr<webview2::ICoreWebView2>& view, DownloadHandler handler,
                        std::weak_ptr<DownloadProgress> progress,
                        std::vector<std::function<void()>>& removers,
                        DownloadOrigin origin = nullptr);

}  // namespace plenora::host::win32
