// The bytes the build embeds; defined in generated sources.
#pragma once

#include <cstdint>
#include <span>

namespace plenora::content::embedded {

std::span<const std::uint8_t> index_html_brotli();  // the launch screen, Brotli-compressed
std::span<const std::uint8_t> integration_js();     // the integration script, as written

}  // namespace plenora::content::embedded
