/*
 * Fills the configuration record from compiled-in constants, the embedded assets and an icon
 * supplied by the caller. The version is the only part that can make it fail.
 */
#include "shell/config.hpp"

#include <string>

#include "content/content.hpp"
#include "shell/build_settings.hpp"
#include "shell/version.hpp"

namespace plenora::shell {

host::Result<host::Config> build_config(IconLoader load_icon) {
    host::Config config;
    config.product_name = std::string(kProductName);
    auto version = parse_version(build_settings::kVersion);
    // Checked before the icon and assets are loaded, so a bad version returns early with the
    // offending text in the message.
    if (!version)
        return host::fail("the version \"" + std::string(build_settings::kVersion) +
                          "\" is not a semantic version");
    config.version = std::move(*version);
    config.identifier = std::string(build_settings::kAppIdentifier);
    config.package_name = std::string(kPackageName);
    config.package_description = std::string(kPackageDescription);
    // The loader may return no icon; that is stored as it is and is not an error.
    config.default_icon = load_icon();
    config.assets = host::AssetTable(content::assets());
    return config;
}

std::string_view service_domain() { return build_settings::kServiceDomain; }
std::string_view home_url() { return build_settings::kHomeUrl; }

}  // namespace plenora::shell
