#include "policy/text.hpp"

namespace plenora::policy::text {

bool is_white_space(char32_t cp) {
    // UCD PropList.txt, White_Space: the runs U+0009..U+000D and U+2000..U+200A, and these.
    constexpr std::u32string_view singles =
        U"\u0020\u0085\u00A0\u1680\u2028\u2029\u202F\u205F\u3000";
    return (cp >= 0x0009 && cp <= 0x000D) || (cp >= 0x2000 && cp <= 0x200A) ||
           singles.find(cp) != std::u32string_view::npos;
}

}  // namespace plenora::policy::text
