// A small stand-in for C++23 std::expected: errors are values across the
// program. Only the subset we use; the names match std so that moving to
// <expected> later is a search and replace.
#pragma once

#include <cstdlib>
#include <type_traits>
#include <utility>
#include <variant>

namespace plenora {

// Marks an error on its way into an expected, so that a plain value and an error stay distinct
// even when T and E are the same type, as in expected<std::string, std::string>.
template <class E>
class unexpected {
public:
    constexpr explicit unexpected(E error) : error_(std::move(error)) {}
    constexpr const E& error() const& noexcept { return error_; }
    constexpr E& error() & noexcept { return error_; }
    constexpr E&& error() && noexcept { return std::move(error_); }

private:
    E error_;
};

// Deduces E from the argument, so callers can write unexpected(Error{...}) without naming the
// type.
template <class E>
unexpected(E) -> unexpected<E>;

// A broken invariant ends the process at once; we never throw across modules.
[[noreturn]] inline void expected_violation() noexcept { std::abort(); }

template <class T, class E>
class [[nodiscard]] expected {
public:
    using value_type = T;
    using error_type = E;

    constexpr expected()
        requires std::is_default_constructible_v<T>
        : storage_(std::in_place_index<0>) {}
    // Implicit, so a function can return a plain T. The two exclusions keep this greedy template
    // from taking an expected or an unexpected<E> as a value when T could be constructed from one.
    template <class U = T>
        requires std::is_constructible_v<T, U&&> &&
                 (!std::is_same_v<std::remove_cvref_t<U>, expected>) &&
                 (!std::is_same_v<std::remove_cvref_t<U>, unexpected<E>>)
    constexpr expected(U&& value) : storage_(std::in_place_index<0>, std::forward<U>(value)) {}
    // G may differ from E as long as E can be constructed from it.
    template <class G>
    constexpr expected(const unexpected<G>& error) : storage_(std::in_place_index<1>, error.error()) {}
    template <class G>
    constexpr expected(unexpected<G>&& error)
        : storage_(std::in_place_index<1>, std::move(error).error()) {}

    constexpr bool has_value() const noexcept { return storage_.index() == 0; }
    constexpr explicit operator bool() const noexcept { return has_value(); }

    // Ends the process when an error is held, so test has_value() first.
    constexpr T& value() & { return checked_value(); }
    // The cast only lets const callers share the check; checked_value() changes nothing.
    constexpr const T& value() const& { return const_cast<expected*>(this)->checked_value(); }
    constexpr T&& value() && { return std::move(checked_value()); }
    // Checked like value(), whereas std::expected leaves dereferencing an error undefined.
    constexpr T& operator*() & { return value(); }
    constexpr const T& operator*() const& { return value(); }
    constexpr T&& operator*() && { return std::move(checked_value()); }
    constexpr T* operator->() { return &value(); }
    constexpr const T* operator->() const { return &value(); }

    // Copies the held value and leaves the expected intact. The fallback argument is evaluated by
    // the caller even when it goes unused.
    template <class U>
    constexpr T value_or(U&& fallback) const& {
        return has_value() ? std::get<0>(storage_) : static_cast<T>(std::forward<U>(fallback));
    }

    constexpr const E& error() const& {
        if (has_value()) expected_violation();
        return std::get<1>(storage_);
    }
    constexpr E& error() & {
        if (has_value()) expected_violation();
        return std::get<1>(storage_);
    }

private:
    constexpr T& checked_value() {
        if (!has_value()) expected_violation();
        return std::get<0>(storage_);
    }

    // Index 0 is the value and index 1 the error. Access goes by index, not type, so T and E may
    // coincide.
    std::variant<T, E> storage_;
};

// Success has nothing to store here, so a flag replaces the variant. E must be default
// constructible, because error_ exists in the success state too.
template <class E>
class [[nodiscard]] expected<void, E> {
public:
    using value_type = void;
    using error_type = E;

    constexpr expected() noexcept = default;
    template <class G>
    constexpr expected(const unexpected<G>& error) : error_(error.error()), failed_(true) {}
    template <class G>
    constexpr expected(unexpected<G>&& error) : error_(std::move(error).error()), failed_(true) {}

    constexpr bool has_value() const noexcept { return !failed_; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    constexpr void value() const {
        if (failed_) expected_violation();
    }
    constexpr const E& error() const& {
        if (!failed_) expected_violation();
        return error_;
    }

private:
    // Meaningful only while failed_ is true; error() ends the process otherwise.
    E error_{};
    bool failed_ = false;
};

}  // namespace plenora
