// The host's error value: what failed, in words fit for a diagnostic.
#pragma once

#include <string>

#include "host/expected.hpp"

namespace plenora::host {

struct Error {
    std::string message;
};

template <class T>
using Result = expected<T, Error>;

inline unexpected<Error> fail(std::string message) { return unexpected(Error{std::move(message)}); }

}  // namespace plenora::host
