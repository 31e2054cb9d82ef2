// Test helpers for the policies; the fake host lives with the host's tests.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/fake_host.hpp"
#include "host/test_text.hpp"
#include "host/url/url.hpp"
#include "policy/handoff.hpp"

namespace plenora::policy::testing {

using plenora::testing::escaped;
using plenora::testing::parse_url;
using plenora::testing::FakeAppCore;
using plenora::testing::FakeWindowCore;

// The system and the user as a hand-off meets them: what was opened, what was
// asked ("<site> <scheme>"), and the answers still to be given, oldest first.
struct HandOffRig {
    std::vector<std::string> opened;
    std::vector<std::string> asked;
    std::vector<std::function<void(host::HandOffAnswer)>> pending;
    HandOffConsent consent;

    HandOffSeams seams() {
        return {[this](std::string_view href) { opened.emplace_back(href); },
                [this](host::HandOffQuestion question,
                       std::function<void(host::HandOffAnswer)> answer) {
                    asked.push_back(question.site + " " + question.scheme);
                    pending.push_back(std::move(answer));
                },
                &consent};
    }
    void answer(host::HandOffAnswer given) {
        auto first = std::move(pending.front());
        pending.erase(pending.begin());
        first(given);
    }
};

}  // namespace plenora::policy::testing
