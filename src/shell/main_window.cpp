/*
 * Gathers everything the main window needs into one set of options and has the app build it.
 * build_main_window is the entry: it calls main_window_options, which fills in the script through
 * compose_integration_script and attaches the policy handlers. The label has to be set before the
 * navigation and pop-up handlers are made, because both are given it.
 */
#include "shell/main_window.hpp"

#include "content/content.hpp"
#include "policy/handlers.hpp"
#include "shell/config.hpp"
#include "shell/placeholder.hpp"
#include "shell/version.hpp"

namespace plenora::shell {

std::string compose_integration_script(const host::SemVer& version) {
    return replace_placeholder(content::integration_script(), kVersionPlaceholder,
                               version_text(version));
}

host::WindowOptions main_window_options(const host::App& app) {
    host::WindowOptions options;
    options.label = std::string(kMainWindowLabel);
    options.first_page_kind = host::FirstPage::AppContent;
    options.first_page = "index.html";
    // No document-title handler is set, so the title stays this whatever the page calls itself.
    options.title = std::string(kProductName);
    options.inner_size = host::LogicalSize{1240, 840};
    options.min_inner_size = host::LogicalSize{380, 560};
    // The version is filled in here, before the window exists, so the script already carries it
    // when a document starts.
    options.document_start_scripts.push_back(compose_integration_script(app.config().version));
    // Questions of these handlers go over this window.
    options.on_navigation = policy::navigation_handler(app, options.label, service_domain());
    options.on_popup = policy::popup_handler(app, options.label, service_domain());
    options.on_download = policy::download_handler(service_domain());
    return options;
}

host::Result<void> build_main_window(const host::App& app) {
    auto window = app.build_window(main_window_options(app));
    // Only the outcome is passed on; the window handle itself is dropped.
    if (!window) return unexpected(window.error());
    return {};
}

}  // namespace plenora::shell
