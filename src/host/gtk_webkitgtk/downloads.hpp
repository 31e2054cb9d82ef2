// Downloads: the window's download handler decides, the engine writes.
#pragma once

namespace plenora::host::gtk {

class GtkApp;

// Follows every download of the application's browser environment and puts
// those of windows with a download handler to that handler.
void watch_downloads(GtkApp& app);

}  // namespace plenora::host::gtk
