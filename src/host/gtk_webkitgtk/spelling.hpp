// Spell checking in text fields, in the user's languages.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace plenora::host::gtk {

// The languages to check, from the user's locale names, most preferred first
// ("de_AT.UTF-8", "de_AT", "de", "C", as g_get_language_names() lists them):
// one per language, the first of it with an installed dictionary; English when
// no language has one.
std::vector<std::string> spelling_languages(
    std::span<const std::string> locale_names,
    const std::function<bool(const std::string&)>& has_dictionary);

// Turns spell checking on for context, in this process's locale languages
// with the dictionaries the system has. make_web_context does it once the main
// loop idles.
void enable_spelling(WebKitWebContext* context);

}  // namespace plenora::host::gtk
