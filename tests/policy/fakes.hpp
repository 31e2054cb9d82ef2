// Test helpers for the policies; the fake host lives with the host's tests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/fake_host.hpp"
#include "host/test_text.hpp"
#include "host/url/url.hpp"

namespace plenora::policy::testing {

using plenora::testing::escaped;
using plenora::testing::parse_url;
using plenora::testing::FakeAppCore;
using plenora::testing::FakeWindowCore;

}  // namespace plenora::policy::testing
