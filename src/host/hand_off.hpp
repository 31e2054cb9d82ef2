// The system hand-off module: the one way the program passes a URL to the
// system's default handler for its kind (policy::hand_off decides which may
// go), and asks the user first when a page of another site wants that.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/app.hpp"

namespace plenora::host {

// "<site> wants to open a <scheme> link".
struct HandOffQuestion {
    std::string site;
    std::string scheme;
};

enum class HandOffAnswer { Open, Cancel };

class SystemHandOff final : public Module {
public:
    std::string_view name() const override { return "hand-off"; }
    Result<void> setup(const App& app) override {
        app_ = app.core();
        return {};
    }

    // Returns once the system has taken the request; never waits for the
    // opened application. On Windows a call made inside an engine callback
    // goes to the shell after the callback has returned. Implemented by the
    // backend.
    Result<void> pass(std::string_view url) const;

    // Asks over the window, with Cancel the default. The answer comes later on
    // the loop thread, exactly once, never inside this call: Cancel when the
    // user closes the question or the window goes. Implemented by the backend.
    void ask(const Window& over, HandOffQuestion question,
             std::function<void(HandOffAnswer)> answer) const;

private:
    std::weak_ptr<AppCore> app_;  // weak: the application owns its modules
};

}  // namespace plenora::host
