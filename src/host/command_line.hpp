// A Windows command line split into arguments the way the Microsoft C
// runtime's start-up code builds argv.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plenora::host {

// The first argument follows the program-name rule (quotes group, nothing
// escapes); the rest follow the backslash and quote rules. Always at least
// one element, the program name, possibly empty.
std::vector<std::u16string> split_command_line(std::u16string_view command_line);

}  // namespace plenora::host
