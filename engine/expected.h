// A value, or why there is none: the one shape in which a call answers "this, or why not".
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace kestrel {

template <typename T, typename Why>
class [[nodiscard]] Expected {
    static_assert(!std::is_same_v<T, Why>, "a value and its reason must differ in type");

public:
    Expected(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Expected(Why why) : m_state(std::in_place_index<1>, std::move(why)) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // Only with a value.
    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Only without a value.
    const Why& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, Why> m_state;
};

// Done, or why not: for a call that gives nothing back but can fail with a reason. {} is done.
template <typename Why>
class [[nodiscard]] Expected<void, Why> {
public:
    Expected() = default;
    Expected(Why why) : m_why(std::move(why)) {}

    bool has_value() const { return !m_why.has_value(); }
    explicit operator bool() const { return has_value(); }

    // Only without a value.
    const Why& error() const { return *m_why; }

private:
    std::optional<Why> m_why;
};

}  // namespace kestrel
