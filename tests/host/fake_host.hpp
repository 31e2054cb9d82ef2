// Display-free stand-ins for host windows and the application, for tests of
// the code that runs on the host.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/app.hpp"
#include "host/window.hpp"

namespace plenora::testing {

// A window that answers every query plainly and records its title.
class FakeWindowCore final : public host::WindowCore {
public:
    explicit FakeWindowCore(std::string label) : label_(std::move(label)) {}

    std::string title_;
    bool title_fails = false;
    int set_title_calls = 0;
    int close_calls = 0;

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
    host::Result<std::string> title() const override { return title_; }
    host::Result<void> set_title(std::string_view title) override {
        ++set_title_calls;
        if (title_fails) return host::fail("window is gone");
        title_ = title;
        return {};
    }
    host::Result<void> set_decorations(bool) override { return {}; }
    host::Result<void> set_position(host::PhysicalPosition) override { return {}; }
    host::Result<void> set_inner_size(host::PhysicalSize) override { return {}; }
    host::Result<void> maximize() override { return {}; }
    host::Result<void> minimize() override { return {}; }
    host::Result<void> unminimize() override { return {}; }
    host::Result<void> set_fullscreen(bool) override { return {}; }
    host::Result<void> show() override { return {}; }
    host::Result<void> set_focus() override { return {}; }
    host::Result<void> close() override {
        ++close_calls;
        return {};
    }

private:
    std::string label_;
};

// Builds windows on request and remembers the options of each. A build fails
// with build_error when set, or when its label is in failing_labels.
class FakeAppCore final : public host::AppCore {
public:
    FakeAppCore() = default;
    explicit FakeAppCore(host::Config config) : config_(std::move(config)) {}

    // The handlers in the options hold the application, so a test clears this
    // when done to break the cycle.
    std::vector<host::WindowOptions> built;
    std::optional<host::Error> build_error;
    std::vector<std::string> failing_labels;

    const host::Config& config() const override { return config_; }
    std::optional<host::Window> window(std::string_view) const override { return std::nullopt; }
    std::vector<host::Window> windows() const override { return {}; }
    host::Result<std::vector<host::Monitor>> monitors() const override {
        return std::vector<host::Monitor>{};
    }
    host::Result<host::Window> build_window(host::WindowOptions options) override {
        const std::string label = options.label;
        built.push_back(std::move(options));
        if (build_error) return unexpected(*build_error);
        for (const auto& failing : failing_labels)
            if (failing == label) return host::fail("cannot build " + label);
        return host::Window(std::make_shared<FakeWindowCore>(label));
    }
    host::ResourceTable& resources() override { return resources_; }
    const std::vector<std::unique_ptr<host::Module>>& modules() const override { return modules_; }
    [[noreturn]] void exit_process(int) override { std::abort(); }

private:
    host::Config config_;
    host::ResourceTable resources_;
    std::vector<std::unique_ptr<host::Module>> modules_;
};

}  // namespace plenora::testing
