/*
 * Forwards calls on a window handle to the shared core behind it and hands the core's Result back
 * unchanged, errors included. The handle keeps no window state of its own, so copies of one handle
 * act on the same core. No call checks core_ for null, so a handle must be built with a real core.
 */
#include "host/window.hpp"

namespace plenora::host {

// The one call without a Result: the reference comes straight from the core, so copy the text if
// it must outlast the core.
const std::string& Window::label() const { return core_->label(); }
Result<bool> Window::is_maximized() const { return core_->is_maximized(); }
Result<bool> Window::is_minimized() const { return core_->is_minimized(); }
Result<bool> Window::is_visible() const { return core_->is_visible(); }
Result<bool> Window::is_decorated() const { return core_->is_decorated(); }
Result<bool> Window::is_fullscreen() const { return core_->is_fullscreen(); }
Result<PhysicalSize> Window::inner_size() const { return core_->inner_size(); }
Result<PhysicalPosition> Window::outer_position() const { return core_->outer_position(); }
Result<double> Window::scale_factor() const { return core_->scale_factor(); }
Result<std::string> Window::title() const { return core_->title(); }
// Const here protects only the handle's pointer, not the core it points to, so a handler given a
// const Window& can still retitle it.
Result<void> Window::set_title(std::string_view title) const { return core_->set_title(title); }
Result<void> Window::set_decorations(bool decorated) const {
    return core_->set_decorations(decorated);
}
Result<void> Window::set_position(PhysicalPosition position) const {
    return core_->set_position(position);
}
Result<void> Window::set_inner_size(PhysicalSize size) const { return core_->set_inner_size(size); }
Result<void> Window::maximize() const { return core_->maximize(); }
Result<void> Window::minimize() const { return core_->minimize(); }
Result<void> Window::unminimize() const { return core_->unminimize(); }
Result<void> Window::set_fullscreen(bool fullscreen) const {
    return core_->set_fullscreen(fullscreen);
}
Result<void> Window::show() const { return core_->show(); }
Result<void> Window::set_focus() const { return core_->set_focus(); }
Result<void> Window::close() const { return core_->close(); }

}  // namespace plenora::host
