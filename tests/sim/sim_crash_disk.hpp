#pragma once
// A disk whose process dies where a test says, after SQLite's crash file system: it counts
// every write and every flush of the logs on it, and at the chosen one a Crash is thrown out
// of that call, leaving the logs as a kill or a power cut would.
//
//   sim::CrashDisk disk;
//   sim::CrashLog journal(disk), sent(disk);
//   disk.arm({12, sim::CrashShape::power_cut, sim::Kept::half});
//   try { ... the run, appending to both ... } catch (const sim::Crash&) { ... }
//   journal.open("journal")   // the next life: its text, a cut-off last line taken off
//   disk.calls()              // what was called, in order, to choose the points from

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_files.hpp"
#include "system/log_file.hpp"

namespace acctstmt::sim {

// The process died in a call of the disk. Derived from nothing, so that no handler of the
// program's failures stops it.
struct Crash {
    std::uint64_t call;
};

enum class CrashShape {
    kill,       // every byte written stays; of the write it died in, a prefix
    power_cut,  // of each log, what was not flushed is lost, but for a torn prefix of it
};

// What stays of the bytes at stake: the write the kill came in, or each log's bytes written
// since its last flush.
enum class Kept { none, one_byte, half, all_but_one, all };

// So many of `size` bytes.
std::size_t kept_of(Kept kept, std::size_t size);

struct CrashPoint {
    std::uint64_t call = 0;  // the disk's call to die in, counted from 1; 0: none
    CrashShape shape = CrashShape::kill;
    Kept kept = Kept::none;
};

class CrashLog;

class CrashDisk {
public:
    // One call of a log.
    struct Call {
        std::size_t log;    // the logs counted in the order they were made
        bool write;         // else a flush
        std::string bytes;  // a write's
        // Each log's bytes not flushed before the call.
        std::vector<std::size_t> unflushed;
    };

    // The calls from now on are counted from 1, and the process dies in the one of `point`
    // (none: {}).
    void arm(CrashPoint point);
    // The calls since the last arm, in order.
    const std::vector<Call>& calls() const { return calls_; }

private:
    friend class CrashLog;
    // Counts a call of `log`; dies there when it is the armed one.
    void step(CrashLog& log, bool write, std::string_view bytes);
    // What the death leaves of every log.
    [[noreturn]] void die(CrashLog& log, bool write, std::string_view bytes);

    std::vector<CrashLog*> logs_;
    std::vector<Call> calls_;
    CrashPoint armed_;
};

// A log on the disk that lines are appended to: the journal or the sent log. Its bytes go
// through the system's own log (a file of each life's in a scratch directory), so that what
// the system holds when the process dies is what that log put there, and a life opens it as
// that log does.
class CrashLog : public LogPort {
public:
    explicit CrashLog(CrashDisk& disk);
    ~CrashLog() override;
    CrashLog(const CrashLog&) = delete;
    CrashLog& operator=(const CrashLog&) = delete;

    // Its text, a last line without its line end taken off and that flushed, as the system's
    // log is opened.
    Result<std::string> open(const std::string& path) override;
    // A write, then a flush.
    Outcome append(std::string_view line) override;
    // A write.
    Outcome append_lazily(std::string_view line) override;

    // All that was written and not lost.
    const std::string& text() const { return text_; }
    // Of the text, the bytes written since its last flush.
    std::size_t unflushed() const { return text_.size() - flushed_; }

private:
    friend class CrashDisk;
    // Bytes written through this life's log, and its text as the file then holds it.
    void write_through(std::string_view bytes);
    // This life's log flushed.
    void flush_through();
    // What this life's file holds.
    std::string on_file() const;

    CrashDisk& disk_;
    std::string text_;
    std::size_t flushed_ = 0;  // of text_, on the disk whatever comes
    std::string dir_;          // the lives' files
    int lives_ = 0;
    std::string path_;                            // this life's file
    std::unique_ptr<LogFile> log_;                // this life's log
    std::vector<std::unique_ptr<LogFile>> dead_;  // the lives before: never closed by a flush
};

}  // namespace acctstmt::sim
