/*
 * Checks, from a table of cases, how a user's locale names and the installed dictionaries become
 * the list of spelling languages. The dictionaries are a plain set behind a callback, so the
 * results do not depend on what the machine has installed.
 */
#include "host/gtk_webkitgtk/spelling.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace plenora::host::gtk {
namespace {

// Locale names run from most to least preferred, and languages is the expected result. GoogleTest
// accepts only letters, digits and underscores in a case name.
struct SpellingCase {
    const char* name;
    std::vector<std::string> locale_names;
    std::set<std::string> dictionaries;
    std::vector<std::string> languages;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// failures then show the name instead of raw bytes.
void PrintTo(const SpellingCase& c, std::ostream* out) { *out << c.name; }

class SpellingLanguages : public ::testing::TestWithParam<SpellingCase> {};

TEST_P(SpellingLanguages, KeepTheUsersLanguagesThatHaveADictionary) {
    const SpellingCase& c = GetParam();
    // Compares vectors, so the order of the languages counts as well.
    EXPECT_EQ(
        spelling_languages(c.locale_names,
                           [&](const std::string& tag) { return c.dictionaries.contains(tag); }),
        c.languages);
}

// With en, en_GB and en_US installed, a British user gets only en_GB, since one language yields
// one entry. Welsh without a dictionary falls back to en_US, or to en_GB if that is the only
// English there, and en_US is still returned when nothing is installed.
INSTANTIATE_TEST_SUITE_P(
    Locales, SpellingLanguages,
    ::testing::Values(SpellingCase{"TheLocalesLanguage",
                                   {"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"},
                                   {"de_DE", "en_US"},
                                   {"de_DE"}},
                      SpellingCase{"OnePerLanguageTheMostPreferredFirst",
                                   {"en_GB.UTF-8", "en_GB", "en", "C"},
                                   {"en", "en_GB", "en_US"},
                                   {"en_GB"}},
                      SpellingCase{"EveryLanguageTheUserNames",
                                   {"fr_FR", "fr", "de_DE", "de", "C"},
                                   {"de_DE", "fr_FR"},
                                   {"fr_FR", "de_DE"}},
                      SpellingCase{"ALanguageWithoutADictionaryIsLeftOut",
                                   {"cy_GB.UTF-8", "cy_GB", "cy", "de_DE", "C"},
                                   {"de_DE", "en_US"},
                                   {"de_DE"}},
                      SpellingCase{"TheCodesetAndModifierNameNoDictionary",
                                   {"sr_RS.UTF-8@latin", "sr_RS@latin", "C"},
                                   {"sr_RS"},
                                   {"sr_RS"}},
                      SpellingCase{"EnglishWhenNoLanguageHasADictionary",
                                   {"cy_GB.UTF-8", "cy_GB", "cy", "C"},
                                   {"en_US", "de_DE"},
                                   {"en_US"}},
                      SpellingCase{"TheEnglishThereIs", {"cy_GB", "cy", "C"}, {"en_GB"}, {"en_GB"}},
                      SpellingCase{"EnglishForTheCLocale", {"C"}, {"en_US"}, {"en_US"}},
                      SpellingCase{"EnglishWithNoDictionaryAtAll", {"POSIX", "C"}, {}, {"en_US"}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace plenora::host::gtk
