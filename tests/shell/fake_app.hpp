// An application core without a backend: records the windows asked for and
// answers build_window with a set result.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "host/app.hpp"

namespace plenora::testing {

// Holds nothing but its label. The getters answer with fixed values and the setters discard their
// arguments, so a title set here still reads back as an empty string.
class FakeWindowCore final : public host::WindowCore {
public:
    explicit FakeWindowCore(std::string label) : label_(std::move(label)) {}
    const std::string& label() const override { return label_; }
    host::Result<bool> is_maximized() const override { return false; }
    host::Result<bool> is_minimized() const override { return false; }
    host::Result<bool> is_visible() const override { return true; }
    host::Result<bool> is_decorated() const override { return true; }
    host::Result<bool> is_fullscreen() const override { return false; }
    host::Result<host::PhysicalSize> inner_size() const override { return host::PhysicalSize{}; }
    host::Result<host::PhysicalPosition> outer_position() const override {
        return host::PhysicalPosition{};
    }
    host::Result<double> scale_factor() const override { return 1.0; }
    host::Result<std::string> title() const override { return std::string(); }
    host::Result<void> set_title(std::string_view) override { return {}; }
    host::Result<void> set_decorations(bool) override { return {}; }
    host::Result<void> set_position(host::PhysicalPosition) override { return {}; }
    host::Result<void> set_inner_size(host::PhysicalSize) override { return {}; }
    host::Result<void> maximize() override { return {}; }
    host::Result<void> minimize() override { return {}; }
    host::Result<void> unminimize() override { return {}; }
    host::Result<void> set_fullscreen(bool) override { return {}; }
    host::Result<void> show() override { return {}; }
    host::Result<void> set_focus() override { return {}; }
    host::Result<void> close() override { return {}; }

private:
    std::string label_;
};

// Keeps the options of each requested window rather than the window itself, so the lookups below
// stay empty even after build_window has succeeded.
class FakeAppCore final : public host::AppCore {
public:
    explicit FakeAppCore(host::Config config) : config_(std::move(config)) {}

    const host::Config& config() const override { return config_; }
    std::optional<host::Window> window(std::string_view) const override { return std::nullopt; }
    std::vector<host::Window> windows() const override { return {}; }
    host::Result<std::vector<host::Monitor>> monitors() const override {
        return std::vector<host::Monitor>{};
    }
    // The options are recorded before build_error is looked at, so a refused request counts in
    // `built` as well. A test can therefore tell "asked once and failed" (size 1) from "never
    // asked" (size 0).
    host::Result<host::Window> build_window(host::WindowOptions options) override {
        built.push_back(std::move(options));
        // The error is copied out, so it stays set and later calls fail too until the test resets
        // it.
        if (build_error) return unexpected(*build_error);
        // `options` was moved from above, so the label has to be read from the stored copy. Each
        // call makes a new window core, and this class keeps no reference to it.
        return host::Window(std::make_shared<FakeWindowCore>(built.back().label));
    }
    host::ResourceTable& resources() override { return resources_; }
    const std::vector<std::unique_ptr<host::Module>>& modules() const override { return modules_; }
    // The signature promises not to return, and abort keeps that promise. It ends the whole test
    // process, not just the current test, and the exit code is ignored.
    [[noreturn]] void exit_process(int) override { std::abort(); }

    // The handlers in the options hold the application, so a test clears this
    // when done to break the cycle.
    std::vector<host::WindowOptions> built;
    // Empty means build_window succeeds.
    std::optional<host::Error> build_error;

private:
    host::Config config_;
    host::ResourceTable resources_;
    // Nothing here adds a module; the list is a member because modules() returns a reference,
    // which needs an object that outlives the call.
    std::vector<std::unique_ptr<host::Module>> modules_;
};

}  // namespace plenora::testing
