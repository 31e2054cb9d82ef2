/*
 * Keeps a pop-up's title in step with its page, falling back to the app's name when the page's
 * title would look blank.
 */
#include "policy/title.hpp"

#include "policy/text.hpp"

namespace plenora::policy {

namespace {

// True for an empty title too, since the loop never runs.
bool only_white_space(std::string_view title) {
    while (!title.empty()) {
        const text::Decoded d = text::decode_utf8(title);
        // A malformed byte decodes as U+FFFD, which is not white space.
        if (!text::is_white_space(d.code_point)) return false;
        title.remove_prefix(d.length);
    }
    return true;
}

}  // namespace

// Nothing is copied: the result may point into page_title, so use it while that text lives.
std::string_view window_title_for(std::string_view page_title) {
    return only_white_space(page_title) ? app_title : page_title;
}

host::DocumentTitleHandler title_follower() {
    return [](const host::Window& window, std::string_view title) {
        (void)window.set_title(window_title_for(title));
    };
}

}  // namespace plenora::policy
