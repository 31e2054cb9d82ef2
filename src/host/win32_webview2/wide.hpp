// UTF-8 and the system's UTF-16, both ways.
#pragma once

#include <string>
#include <string_view>

namespace plenora::host::win32 {

// Invalid UTF-8 becomes U+FFFD, as MultiByteToWideChar does it.
std::wstring wide(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

}  // namespace plenora::host::win32
