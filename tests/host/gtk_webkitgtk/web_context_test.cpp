#include "host/gtk_webkitgtk/web_context.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "x_server.hpp"

namespace plenora::host::gtk {
namespace {

std::vector<std::string> strings(const gchar* const* list) {
    std::vector<std::string> out;
    for (; list && *list; ++list) out.emplace_back(*list);
    return out;
}

// The engine reports the languages whose dictionaries it loaded; the build's
// package list installs the American English one.
TEST(WebContext, ChecksSpellingInTheLocalesLanguage) {
    const testing::TemporaryHome home;
    setenv("NO_AT_BRIDGE", "1", 1);
    const auto x_server = testing::XServer::start();
    ASSERT_TRUE(x_server) << "Xvfb did not start";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    for (const char* locale : {"en_US.UTF-8", "cy_GB.UTF-8"}) {
        SCOPED_TRACE(locale);
        setenv("LANGUAGE", locale, 1);
        Config config;
        config.identifier = "com.plenora.spelling-test";
        auto context = make_web_context(config);
        ASSERT_TRUE(context.has_value()) << context.error().message;
        // Turned on once the main loop idles.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        EXPECT_TRUE(webkit_web_context_get_spell_checking_enabled(context->get()));
        EXPECT_EQ(strings(webkit_web_context_get_spell_checking_languages(context->get())),
                  std::vector<std::string>{"en_US"});
    }
    unsetenv("LANGUAGE");
}

}  // namespace
}  // namespace plenora::host::gtk
