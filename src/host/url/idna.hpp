// UTS #46 (https://www.unicode.org/reports/tr46/) as the URL Standard's
// "domain to ASCII" uses it, with beStrict false: CheckHyphens,
// UseSTD3ASCIIRules and VerifyDnsLength off; CheckBidi and CheckJoiners on;
// nontransitional processing.
#pragma once

#include <string>
#include <string_view>

namespace plenora::url::detail {

enum class IdnaOutcome { Ok, Failure };

// ToASCII: appends the ASCII form of the well-formed UTF-8 domain to `out`.
IdnaOutcome uts46_to_ascii(std::string_view domain, std::string& out);

// The Processing steps (map, normalize, decode "xn--" labels, validate), which
// ToASCII shares with ToUnicode: appends the Unicode form to `out`. This is the
// one call into ICU; ICU's own ToASCII cannot encode labels over 200 code points.
IdnaOutcome uts46_process(std::string_view domain, std::string& out);

}  // namespace plenora::url::detail
