/*
 * Turns the user's locale names into a list of dictionary tags and hands it to the web engine's
 * spell checker. The choice is kept apart from GLib and Enchant: it takes the names and a
 * dictionary test as arguments, and enable_spelling supplies both.
 */
#include "host/gtk_webkitgtk/spelling.hpp"

#include <enchant.h>

#include <algorithm>
#include <memory>

namespace plenora::host::gtk {

namespace {

// "sr_RS.UTF-8@latin" -> "sr_RS"; the codeset and modifier name no dictionary.
std::string language_tag(const std::string& locale) {
    return locale.substr(0, locale.find_first_of(".@"));
}

std::string language_of(const std::string& tag) { return tag.substr(0, tag.find('_')); }

}  // namespace

std::vector<std::string> spelling_languages(
    std::span<const std::string> locale_names,
    const std::function<bool(const std::string&)>& has_dictionary) {
    std::vector<std::string> chosen;
    for (const auto& locale : locale_names) {
        const std::string tag = language_tag(locale);
        if (tag.empty() || tag == "C" || tag == "POSIX") continue;
        // Compares the part before the underscore, so a chosen "de_AT" rules out a later "de" or
        // "de_DE". If only "de" has a dictionary, "de_AT" fails the test below and "de" is taken
        // in its turn.
        const bool have_language = std::any_of(chosen.begin(), chosen.end(), [&](const auto& c) {
            return language_of(c) == language_of(tag);
        });
        if (!have_language && has_dictionary(tag)) chosen.push_back(tag);
    }
    if (!chosen.empty()) return chosen;
    for (const char* english : {"en_US", "en_GB", "en"})
        if (has_dictionary(english)) return {english};
    // Returned without a dictionary too, so the result is never empty.
    return {"en_US"};
}

void enable_spelling(WebKitWebContext* context) {
    std::vector<std::string> locales;
    for (const gchar* const* name = g_get_language_names(); *name; ++name)
        locales.emplace_back(*name);
    // The engine checks through Enchant too, so its answer is the engine's.
    const std::unique_ptr<EnchantBroker, decltype(&enchant_broker_free)> broker(
        enchant_broker_init(), &enchant_broker_free);
    const auto languages = spelling_languages(locales, [&](const std::string& tag) {
        // Without a broker every test fails, which leads to the "en_US" fallback.
        return broker && enchant_broker_dict_exists(broker.get(), tag.c_str()) != 0;
    });
    std::vector<const gchar*> list;
    // The pointers borrow from languages, which must stay unchanged until the call below; the null
    // ends the array.
    for (const auto& language : languages) list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context, list.data());
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace plenora::host::gtk
