#include "main/assembly.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "desktop/single_instance.hpp"
#include "desktop/window_state.hpp"
#include "host/fake_host.hpp"
#include "host/hand_off.hpp"

namespace plenora::startup {
namespace {

// The host sets the modules up in this order: a later copy must hand over
// before the store reads its file, and the store must hold the saved geometry
// before the setup hook builds the main window.
TEST(Assembly, GuardThenWindowStateThenHandOffThenTheMainWindowHook) {
    const host::AppBuilder builder = assemble();
    const auto& modules = builder.modules();
    ASSERT_EQ(modules.size(), 3u);
    EXPECT_NE(dynamic_cast<desktop::SingleInstanceGuard*>(modules[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<desktop::WindowStateStore*>(modules[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<host::SystemHandOff*>(modules[2].get()), nullptr);

    ASSERT_TRUE(builder.setup_hook());
    auto core = std::make_shared<testing::FakeAppCore>(host::Config{});
    EXPECT_TRUE(builder.setup_hook()(host::App(core)));
    ASSERT_EQ(core->built.size(), 1u);
    EXPECT_EQ(core->built.front().label, "main");
    core->built.clear();
}

}  // namespace
}  // namespace plenora::startup
