// The text of a URL as it may reach the Windows shell's execute call, which
// pastes it into the handler's registered command line (`"app.exe" "%1"`).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plenora::host {

// The longest URL the shell's URL functions take (INTERNET_MAX_URL_LENGTH
// less its terminating NUL).
inline constexpr std::size_t kLongestShellUrl = 2083;

// Percent-encodes, as browsers do before their external-protocol call, every
// byte outside printable ASCII, the space, `"`, `<`, `>`, `\`, `^`, `` ` ``,
// `{`, `|`, `}`, and a `%` that does not start an escape of two hexadecimal
// digits; so the text is one argument on any handler's command line and
// carries nothing a shell or command-line parser treats specially. None when
// even that is not safe: text that does not begin with a scheme (it could be
// read as a switch or a path) or is longer than the shell takes.
std::optional<std::string> escape_for_shell(std::string_view url);

}  // namespace plenora::host
