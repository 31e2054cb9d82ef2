// Walking UTF-8 by code point for names and titles. Malformed input never
// stops a walk: each bad byte reads as U+FFFD.
#pragma once

#include "host/unicode.hpp"

namespace plenora::policy::text {

using host::unicode::Decoded;
using host::unicode::decode_utf8;
using host::unicode::replacement_character;

// The Unicode White_Space property.
bool is_white_space(char32_t code_point);

}  // namespace plenora::policy::text
