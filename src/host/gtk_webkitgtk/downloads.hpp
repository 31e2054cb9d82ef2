// Downloads: the window's download handler decides, or the shared placement
// for windows without one; the engine writes.
#pragma once

namespace plenora::host::gtk {

class GtkApp;

// Follows every download of the application's browser environment: puts
// those of windows with a download handler to that handler, places the others
// in the downloads folder under a free name, and hands the engine only paths
// where nothing is.
void watch_downloads(GtkApp& app);

}  // namespace plenora::host::gtk
