/*
 * Runs the UTS #46 mapping and validation of a domain through the ICU library. One UIDNA object is
 * opened on first use and shared by later calls. uts46_process has ICU write straight into the
 * caller's string and enlarges the buffer once if ICU asks for more room.
 */
#include <unicode/uidna.h>

#include <climits>
#include <cstdint>
#include <memory>

#include "host/url/idna.hpp"

namespace plenora::url::detail {
namespace {

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The static is initialised once, even with several threads. If opening fails, null is kept and
// later calls fail too.
UIDNA* uts46() {
    static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* opened =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status);
        return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? opened : nullptr);
    }();
    return idna.get();
}

// ICU always checks hyphens and DNS lengths; the URL Standard asks for neither.
// (The length bits come from ToASCII only, but are named for completeness.)
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

}  // namespace

IdnaOutcome uts46_process(std::string_view domain, std::string& out) {
    UIDNA* idna = uts46();
    // The limit keeps length + 64 within an int32_t.
    if (idna == nullptr || domain.size() > INT32_MAX / 4) return IdnaOutcome::Failure;
    const auto length = static_cast<int32_t>(domain.size());
    const std::size_t start = out.size();
    // Mapping rarely grows a domain much; decoding "xn--" labels may.
    std::int32_t capacity = length + 64;
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(start + static_cast<std::size_t>(capacity));
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t written = uidna_nameToUnicodeUTF8(
            idna, domain.data(), length, out.data() + start, capacity, &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            // On overflow ICU returns the length it needs, which sizes the second attempt.
            capacity = written;
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) break;
        out.resize(start + static_cast<std::size_t>(written));
        return IdnaOutcome::Ok;
    }
    // A failed conversion leaves the caller's string as it was.
    out.resize(start);
    return IdnaOutcome::Failure;
}

}  // namespace plenora::url::detail
