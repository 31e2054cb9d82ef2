// UTS #46 ToASCII, the one call into ICU.
#pragma once

#include <string>
#include <string_view>

namespace plenora::url::detail {

enum class IdnaOutcome { Ok, Failure };

// Appends the ASCII form of the well-formed UTF-8 domain `domain` to `out`, with
// the options the URL Standard's "domain to ASCII" gives (beStrict false):
// CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off; CheckBidi and
// CheckJoiners on; nontransitional processing.
IdnaOutcome uts46_to_ascii(std::string_view domain, std::string& out);

}  // namespace plenora::url::detail
