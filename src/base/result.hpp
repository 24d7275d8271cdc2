#pragma once
// What a call at the edge of the programs (files, devices, queues, documents) answers: done,
// with its value if it makes one, or why not, in one line for people. Nothing else there
// returns an error code, an empty string for success or throws.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace acctstmt {

// Why a call could not do its work.
struct Failed {
    std::string why;
};

inline Failed failed(std::string why) { return {std::move(why)}; }

// A why found at a line of a file, "LINE: why": whoever says it puts the file's name in front.
inline std::string line_why(std::size_t line, const std::string& why) {
    return std::to_string(line) + ": " + why;
}
inline Failed at_line(std::size_t line, const std::string& why) {
    return failed(line_why(line, why));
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
    const std::string& why() const {
        static const std::string none;
        return ok() ? none : std::get<1>(state_).why;
    }

    // The value; only when it is ok.
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }

private:
    std::variant<T, Failed> state_;
};

// A call that makes no value.
using Outcome = Result<>;

}  // namespace acctstmt
