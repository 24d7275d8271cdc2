#pragma once
// What vlpt tells the operator of its print jobs. Into a log they go at once; on a terminal,
// where the command draws its screen, nothing is written over that screen: a statement that
// fails rings the bell (and says so on the terminal's status line, where it has one), and
// every message waits for the summary, left on the normal screen once the command has ended.

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace vlpt {

class Notices {
public:
    // On `stream`; a terminal when it is one.
    explicit Notices(std::FILE* stream);
    // A statement that did not print, or is not confirmed: the whole line, without "vlpt: ".
    void failed(const std::string& line);
    // A line to say at once, before the command starts.
    void say(const std::string& line);
    // A line for the operator while the command runs: at once into a log, kept for the
    // summary on a terminal.
    void note(const std::string& line);
    // A line that changes in place while vlpt waits, on a terminal only; empty clears it.
    void progress(const std::string& line);
    // The command has ended: the kept messages, then the summary line.
    void summary(const std::string& line);
    bool on_terminal() const { return terminal_; }

private:
    std::mutex mutex_;
    std::FILE* stream_;
    bool terminal_ = false;
    bool progress_shown_ = false;
    int failures_ = 0;
    std::vector<std::string> kept_;         // on a terminal: for the summary
    std::string status_open_, status_end_;  // the terminal's status line, or empty
};

}  // namespace vlpt
