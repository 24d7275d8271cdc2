#pragma once
// What a call at the edge of the programs (files, devices, queues, documents) answers: done,
// with its value if it makes one, or why not, in one line for people. Nothing else there
// returns an error code, an empty string for success or throws.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace acctstmt {

// Why a call could not do its work, and the line of the file it read where it was found.
struct Failed {
    std::string why;
    std::size_t line = 0;  // 0: at no line
};

inline Failed failed(std::string why) { return {std::move(why)}; }

// A why found at a line of a file: whoever says it names the file (said_in).
inline Failed at_line(std::size_t line, std::string why) { return {std::move(why), line}; }

// A failure as people read it: "FILE:LINE: why", or "FILE: why" when it is at no line.
inline std::string said_in(const std::string& file, const Failed& f) {
    return file + (f.line > 0 ? ':' + std::to_string(f.line) : std::string()) + ": " + f.why;
}

// The value of a call that makes none.
struct Done {};

template <class T = Done>
class [[nodiscard]] Result {
public:
    Result() requires std::is_same_v<T, Done> : state_(Done{}) {}
    Result(T value) : state_(std::move(value)) {}           // NOLINT(google-explicit-constructor)
    Result(Failed failure) : state_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Why it failed; empty when it did not.
    const std::string& why() const { return failure().why; }
    // The line of the file it was found at; 0 when at none, or when it did not fail.
    std::size_t line() const { return failure().line; }
    // How it failed: its why and line, for another call to pass on.
    const Failed& failure() const {
        static const Failed none;
        return ok() ? none : std::get<1>(state_);
    }
    // The failure said with the file it was found in (said_in).
    std::string said_in(const std::string& file) const {
        return acctstmt::said_in(file, failure());
    }

    // The value; only when it is ok.
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    // The value, or `instead` when it failed.
    T value_or(T instead) const { return ok() ? value() : instead; }

private:
    std::variant<T, Failed> state_;
};

// A call that makes no value.
using Outcome = Result<>;

}  // namespace acctstmt
