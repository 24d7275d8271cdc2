/*
 * Each append, lazy or not, goes through CrashDisk::step, which records the call and then lets it
 * reach the log's real file; at the armed call, die settles what every log keeps and throws
 * instead. After a death a log has no LogFile, and text_ alone carries what survived. open writes
 * that text to a new file and starts the next life from it. The disk and its logs point at each
 * other, so the disk must outlive them.
 */
#include "sim/sim_crash_disk.hpp"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace acctstmt::sim {

std::size_t kept_of(Kept kept, std::size_t size) {
    switch (kept) {
    case Kept::none: return 0;
    case Kept::one_byte: return std::min<std::size_t>(1, size);
    case Kept::half: return size / 2;
    case Kept::all_but_one: return size > 0 ? size - 1 : 0;
    case Kept::all: return size;
    }
    return 0;
}

void CrashDisk::arm(CrashPoint point) {
    armed_ = point;
    calls_.clear();
}

void CrashDisk::step(CrashLog& log, bool write, std::string_view bytes) {
    std::vector<std::size_t> unflushed;
    std::size_t index = 0;
    for (std::size_t l = 0; l < logs_.size(); ++l) {
        unflushed.push_back(logs_[l]->unflushed());
        if (logs_[l] == &log) index = l;
    }
    // Recorded before the call takes effect, so the count includes the call it dies in, and an
    // armed 0 matches none.
    calls_.push_back({index, write, std::string(bytes), std::move(unflushed)});
    if (armed_.call == calls_.size()) die(log, write, bytes);
    if (write)
        log.write_through(bytes);
    else
        log.flush_through();
}

void CrashDisk::die(CrashLog& log, bool write, std::string_view bytes) {
    const CrashPoint point = armed_;
    armed_ = {};
    if (point.shape == CrashShape::kill) {
        // What the process had written is the system's: it stays.
        if (write) log.write_through(bytes.substr(0, kept_of(point.kept, bytes.size())));
    } else {
        // The machine stops: of every log, the flushed bytes and a torn prefix of the rest.
        if (write) log.write_through(bytes);
        // Never grows the text, as kept_of gives at most the size it is given. With 100 bytes
        // flushed, 10 not flushed and half kept, 105 stay.
        for (CrashLog* l : logs_)
            l->text_.resize(l->flushed_ + kept_of(point.kept, l->unflushed()));
    }
    // The process is gone: its logs are neither flushed nor closed by it.
    for (CrashLog* l : logs_)
        if (l->log_) l->dead_.push_back(std::move(l->log_));
    throw Crash{calls_.size()};
}

CrashLog::CrashLog(CrashDisk& disk) : disk_(disk) {
    disk_.logs_.push_back(this);
    std::string dir = (std::filesystem::temp_directory_path() / "crash-log-XXXXXX").string();
    if (::mkdtemp(dir.data()) != nullptr) dir_ = dir;
}

CrashLog::~CrashLog() {
    std::erase(disk_.logs_, this);
    log_.reset();
    dead_.clear();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

std::string CrashLog::on_file() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Result<std::string> CrashLog::open(const std::string&) {
    if (log_) dead_.push_back(std::move(log_));
    // A life's file holds what the disk kept; the system's log opens it (a cut-off last line
    // taken off, and that flushed).
    path_ = dir_ + "/life-" + std::to_string(++lives_);
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before LogFile opens it.
    std::ofstream(path_, std::ios::binary) << text_;
    log_ = std::make_unique<LogFile>("another life holds this log");
    Result<std::string> opened = log_->open(path_);
    if (!opened) return opened.failure();
    text_ = opened.value();
    flushed_ = text_.size();
    return text_;
}

void CrashLog::write_through(std::string_view bytes) {
    if (!log_) {
        text_ += bytes;
        return;
    }
    (void)log_->append_lazily(bytes);
    text_ = on_file();
}

void CrashLog::flush_through() {
    if (log_) {
        (void)log_->append({});
        text_ = on_file();
    }
    flushed_ = text_.size();
}

// Counts as two calls: on a disk that sees only appends, the third is calls 5 and 6, and a death
// in 6 finds the whole line written but not flushed.
Outcome CrashLog::append(std::string_view line) {
    disk_.step(*this, true, line);
    disk_.step(*this, false, {});
    return {};
}

Outcome CrashLog::append_lazily(std::string_view line) {
    disk_.step(*this, true, line);
    return {};
}

}  // namespace acctstmt::sim
