// The application: assembly from host modules, the event loop, and the
// cheap-to-copy handle the program's callbacks hold.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "host/config.hpp"
#include "host/error.hpp"
#include "host/geometry.hpp"
#include "host/window.hpp"

namespace plenora::host {

class App;

enum class WindowEventKind { Moved, Resized, CloseRequested, Destroyed };

struct WindowEvent {
    WindowEventKind kind;
    PhysicalPosition position;  // Moved: the new outer position
    PhysicalSize size;          // Resized: the new inner size
};

// A host module: set up in registration order while the application is built,
// told of every window, and of the exit once the loop has ended.
class Module {
public:
    virtual ~Module() = default;
    virtual std::string_view name() const = 0;
    virtual Result<void> setup(const App& app) = 0;
    virtual void on_window_created(const App&, const Window&) {}
    virtual void on_window_event(const App&, const Window&, const WindowEvent&) {}
    virtual void on_exit(const App&) {}
};

// Something that outlives a call; released when the table is cleared at exit.
class Resource {
public:
    virtual ~Resource() = default;
};

using ResourceId = std::uint64_t;

class ResourceTable {
public:
    ResourceId add(std::unique_ptr<Resource> resource);
    // Releases every resource, oldest first.
    void clear();

private:
    std::vector<std::pair<ResourceId, std::unique_ptr<Resource>>> entries_;
    ResourceId next_ = 1;
};

// What a backend implements for the application; fakes in tests implement it too.
class AppCore {
public:
    virtual ~AppCore() = default;
    virtual const Config& config() const = 0;
    virtual std::optional<Window> window(std::string_view label) const = 0;
    virtual std::vector<Window> windows() const = 0;
    virtual Result<std::vector<Monitor>> monitors() const = 0;
    virtual Result<Window> build_window(WindowOptions options) = 0;
    virtual ResourceTable& resources() = 0;
    virtual const std::vector<std::unique_ptr<Module>>& modules() const = 0;
    // Host clean-up (tracked resources), then the process ends with status.
    [[noreturn]] virtual void exit_process(int status) = 0;
};

class App {
public:
    explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

    const Config& config() const { return core_->config(); }
    std::optional<Window> window(std::string_view label) const { return core_->window(label); }
    std::vector<Window> windows() const { return core_->windows(); }
    Result<std::vector<Monitor>> monitors() const { return core_->monitors(); }
    Result<Window> build_window(WindowOptions options) const {
        return core_->build_window(std::move(options));
    }
    ResourceTable& resources() const { return core_->resources(); }
    [[noreturn]] void exit_process(int status) const {
        core_->exit_process(status);
        std::abort();  // g++ does not carry [[noreturn]] through the virtual call
    }

    const std::shared_ptr<AppCore>& core() const { return core_; }

    // The first registered module of type M, or null.
    template <class M>
    M* module() const {
        for (const auto& m : core_->modules())
            if (auto* found = dynamic_cast<M*>(m.get())) return found;
        return nullptr;
    }

private:
    std::shared_ptr<AppCore> core_;
};

using SetupHook = std::function<Result<void>(const App&)>;

class AppBuilder {
public:
    AppBuilder& module(std::unique_ptr<Module> module);
    AppBuilder& setup(SetupHook hook);

    // What has been assembled so far, modules in registration order.
    const std::vector<std::unique_ptr<Module>>& modules() const { return modules_; }
    const SetupHook& setup_hook() const { return setup_; }

    // Creates the event loop and web-view runtime, then sets the modules up
    // in registration order. Implemented by the backend.
    Result<App> build(Config config) &&;

private:
    std::vector<std::unique_ptr<Module>> modules_;
    SetupHook setup_;
};

// Runs the event loop. Calls the setup hook once the loop is ready; ends when
// the last window is gone, after the modules' exit event and the release of
// tracked resources. Returns the exit code, or the setup hook's error (then
// no exit event is delivered). Implemented by the backend.
Result<int> run(const App& app);

}  // namespace plenora::host
