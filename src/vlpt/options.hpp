#pragma once
// vlpt's command line.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/command_line.hpp"
#include "platform/print_queue.hpp"

namespace vlpt {

inline constexpr int exit_usage = 2;
inline constexpr int exit_cannot_run = 127;

struct Options {
    std::string output = "printer.out";
    std::optional<std::string> pdf;
    std::optional<std::string> queue;
    std::optional<acctstmt::JobFormat> job_format;
    std::chrono::seconds wait{120};
    bool cancel_unconfirmed = false;
    std::optional<std::uint64_t> stall_after;
    std::vector<std::string> command;
};

// The --help text.
std::string help_text();

// GNU style; the first operand is the command, and what follows it is its own.
acctstmt::CommandLineOf<Options> parse(const std::vector<std::string>& args);

}  // namespace vlpt
