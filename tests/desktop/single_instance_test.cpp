/*
 * Checks the guard that ends a later copy of the program, and the handler that brings the main
 * window forward on a second launch. Fakes take the host's place: the transport answers with a
 * chosen role and records what the guard gave it, the app throws where a real one would end the
 * process, and windows write their calls to a log owned by the test. A test picks the role or the
 * failing steps, drives the guard or the handler through a host::App, then compares what was
 * recorded.
 */
#include "desktop/single_instance.hpp"

#include <gtest/gtest.h>

#include <map>

namespace plenora::desktop {
namespace {

using host::Result;

// A window that logs what is done to it and fails the steps it is told to.
class LoggingWindow final : public host::WindowCore {
public:
    LoggingWindow(std::string label, std::vector<std::string>& log,
                  std::vector<std::string> failing = {})
        : label_(std::move(label)), log_(log), failing_(std::move(failing)) {}

    const std::string& label() const override { return label_; }
    Result<bool> is_maximized() const override { return false; }
    Result<bool> is_minimized() const override { return false; }
    Result<bool> is_visible() const override { return true; }
    Result<bool> is_decorated() const override { return true; }
    Result<bool> is_fullscreen() const override { return false; }
    Result<host::PhysicalSize> inner_size() const override { return host::PhysicalSize{}; }
    Result<host::PhysicalPosition> outer_position() const override {
        return host::PhysicalPosition{};
    }
    Result<double> scale_factor() const override { return 1.0; }
    Result<std::string> title() const override { return std::string(); }
    Result<void> set_title(std::string_view) override { return step("set_title"); }
    Result<void> set_decorations(bool) override { return step("set_decorations"); }
    Result<void> set_position(host::PhysicalPosition) override { return step("set_position"); }
    Result<void> set_inner_size(host::PhysicalSize) override { return step("set_inner_size"); }
    Result<void> maximize() override { return step("maximize"); }
    Result<void> minimize() override { return step("minimize"); }
    Result<void> unminimize() override { return step("unminimize"); }
    Result<void> set_fullscreen(bool) override { return step("set_fullscreen"); }
    Result<void> show() override { return step("show"); }
    Result<void> set_focus() override { return step("set_focus"); }
    Result<void> close() override { return step("close"); }

private:
    // The call is logged before the failure check, so a step that fails still appears in the log.
    Result<void> step(const std::string& what) {
        log_.push_back(label_ + "." + what);
        for (const auto& f : failing_)
            if (f == what) return host::fail(what + " failed");
        return {};
    }

    std::string label_;
    // Borrowed from the test, which must keep it alive as long as the window. Windows that share
    // one log show their calls in a single order.
    std::vector<std::string>& log_;
    std::vector<std::string> failing_;
};

// Carries the status out of exit_process, so a test can catch the end of the process and go on.
struct ExitCalled {
    int status;
};

// A host core over a map of windows keyed by label. It builds no windows itself; tests add them
// before the code under test runs.
class FakeApp final : public host::AppCore {
public:
    FakeApp() { config_.identifier = "com.example.guard"; }

    void add_window(std::shared_ptr<host::WindowCore> w) {
        // emplace keeps the window already there when a label is added twice.
        windows_.emplace(w->label(), host::Window(w));
    }

    const host::Config& config() const override { return config_; }
    std::optional<host::Window> window(std::string_view label) const override {
        const auto it = windows_.find(std::string(label));
        if (it == windows_.end()) return std::nullopt;
        return it->second;
    }
    std::vector<host::Window> windows() const override {
        std::vector<host::Window> all;
        for (const auto& entry : windows_) all.push_back(entry.second);
        return all;
    }
    Result<std::vector<host::Monitor>> monitors() const override {
        return std::vector<host::Monitor>{};
    }
    Result<host::Window> build_window(host::WindowOptions) override {
        return host::fail("no windows here");
    }
    host::ResourceTable& resources() override { return resources_; }
    const std::vector<std::unique_ptr<host::Module>>& modules() const override { return modules_; }
    [[noreturn]] void exit_process(int status) override {
        // The table is emptied before control leaves. The throw then satisfies [[noreturn]], which
        // forbids returning but not leaving by an exception.
        resources_.clear();
        throw ExitCalled{status};
    }

private:
    host::Config config_;
    std::map<std::string, host::Window> windows_;
    host::ResourceTable resources_;
    std::vector<std::unique_ptr<host::Module>> modules_;
};

// Plays either copy, and keeps what the guard handed it.
class FakeTransport final : public host::InstanceTransport {
public:
    // Kept outside the transport because the guard takes ownership of that object; the test reads
    // this record through its own reference.
    struct Seen {
        std::string identifier;
        host::SecondLaunchSink sink;
        int claims = 0;
    };

    FakeTransport(host::InstanceRole role, Seen& seen) : role_(role), seen_(seen) {}

    host::InstanceClaim claim(const host::App& app, std::string_view identifier,
                              host::SecondLaunchSink on_launch) override {
        ++seen_.claims;
        seen_.identifier = identifier;
        seen_.sink = std::move(on_launch);
        // A later copy holds no claim, so there is no resource id to hand back.
        if (role_ == host::InstanceRole::Later) return {host::InstanceRole::Later, std::nullopt};
        // An empty resource is enough here: what counts is that the app's table owns it and that
        // its id travels back in the claim.
        struct Claimed final : host::Resource {};
        return {host::InstanceRole::First, app.resources().add(std::make_unique<Claimed>())};
    }

private:
    host::InstanceRole role_;
    Seen& seen_;
};

TEST(SingleInstanceGuard, FirstCopyKeepsTheClaimAndPassesEachLaunchToTheHandler) {
    auto core = std::make_shared<FakeApp>();
    const host::App app(core);
    FakeTransport::Seen seen;
    std::vector<std::pair<std::vector<std::string>, std::string>> handled;
    SingleInstanceGuard guard([&](const host::App&, const std::vector<std::string>& args,
                                  const std::string& dir) { handled.emplace_back(args, dir); },
                              std::make_unique<FakeTransport>(host::InstanceRole::First, seen));

    EXPECT_EQ(guard.name(), "single-instance");
    ASSERT_TRUE(guard.setup(app));
    EXPECT_EQ(seen.claims, 1);
    EXPECT_EQ(seen.identifier, "com.example.guard");
    // The claim is the first resource in a fresh table and gets id 1, which shows that the guard
    // kept the id the transport returned.
    EXPECT_EQ(guard.resource(), std::optional<host::ResourceId>(1));

    ASSERT_TRUE(seen.sink);
    // The test plays the transport and calls the sink itself. The argument with a bar and the
    // empty one must arrive as they are, neither split nor dropped.
    seen.sink(app, {{"C:\\p.exe", "a|b", ""}, "C:\\work"});
    // A launch with no arguments and no directory still reaches the handler, as the second entry.
    seen.sink(app, {{}, ""});
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].first, (std::vector<std::string>{"C:\\p.exe", "a|b", ""}));
    EXPECT_EQ(handled[0].second, "C:\\work");
    EXPECT_TRUE(handled[1].first.empty());
}

TEST(SingleInstanceGuard, LaterCopyEndsTheProcessWithStatusZeroInsideSetup) {
    auto core = std::make_shared<FakeApp>();
    const host::App app(core);
    FakeTransport::Seen seen;
    bool handled = false;
    SingleInstanceGuard guard([&](const host::App&, const auto&, const auto&) { handled = true; },
                              std::make_unique<FakeTransport>(host::InstanceRole::Later, seen));
    // The fake exit throws out of setup, so reaching FAIL means that setup returned to its caller.
    try {
        static_cast<void>(guard.setup(app));
        FAIL() << "setup returned in a later copy";
    } catch (const ExitCalled& exit) {
        EXPECT_EQ(exit.status, 0);
    }
    EXPECT_EQ(seen.claims, 1);
    // The later copy's claim had no id, so the guard has none to keep.
    EXPECT_FALSE(guard.resource());
    EXPECT_FALSE(handled);
}

TEST(SecondLaunchHandler, BringsMainForwardInOrderAndIgnoresTheLaunch) {
    // The failing steps differ from row to row but the expected log does not: each of the three
    // steps is tried even when the ones before it failed.
    const struct {
        const char* name;
        std::vector<std::string> failing;
    } cases[] = {
        {"all succeed", {}},
        {"un-minimise fails", {"unminimize"}},
        {"every step fails", {"unminimize", "show", "set_focus"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        auto core = std::make_shared<FakeApp>();
        core->add_window(std::make_shared<LoggingWindow>("main", log, c.failing));
        // The second window writes to the same log, so any call on it would break the comparison
        // below.
        core->add_window(std::make_shared<LoggingWindow>("window-1", log));
        bring_main_window_forward(host::App(core), {"C:\\p.exe", "https://elsewhere.example/"},
                                  "C:\\");
        EXPECT_EQ(log, (std::vector<std::string>{"main.unminimize", "main.show", "main.set_focus"}))
            << c.name;
    }
}

TEST(SecondLaunchHandler, WithoutMainDoesNothing) {
    std::vector<std::string> log;
    auto core = std::make_shared<FakeApp>();
    core->add_window(std::make_shared<LoggingWindow>("window-1", log));
    // No window carries the label main, and the one that exists must not be used in its place.
    bring_main_window_forward(host::App(core), {"p"}, "d");
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace plenora::desktop
