#include "shell/main_window.hpp"

#include "content/content.hpp"
#include "shell/config.hpp"
#include "shell/placeholder.hpp"
#include "shell/version.hpp"

#if PLENORA_HAVE_POLICY
#include "policy/handlers.hpp"
#endif

namespace plenora::shell {

std::string compose_integration_script(const host::SemVer& version) {
    return replace_placeholder(content::integration_script(), kVersionPlaceholder,
                               version_text(version));
}

host::WindowSpec main_window_spec(const host::App& app) {
    host::WindowSpec spec;
    spec.label = std::string(kMainWindowLabel);
    spec.first_page_kind = host::FirstPage::AppContent;
    spec.first_page = "index.html";
    // No document-title handler is set, so the title stays this whatever the page calls itself.
    spec.title = std::string(kProductName);
    spec.inner_size = host::LogicalSize{1240, 840};
    spec.min_inner_size = host::LogicalSize{380, 560};
    spec.document_start_scripts.push_back(compose_integration_script(app.config().version));
#if PLENORA_HAVE_POLICY
    spec.on_navigation = policy::navigation_handler(app);
    spec.on_new_window = policy::popup_handler(app, std::string(service_domain()));
    spec.on_download = policy::download_handler();
#endif
    return spec;
}

host::Result<void> build_main_window(const host::App& app) {
    auto window = app.build_window(main_window_spec(app));
    if (!window) return unexpected(window.error());
    return {};
}

}  // namespace plenora::shell
