#include "sim/sim_crash_disk.hpp"

#include <algorithm>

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
    calls_.push_back({index, write, std::string(bytes), std::move(unflushed)});
    if (armed_.call == calls_.size()) die(log, write, bytes);
    if (write)
        log.text_ += bytes;
    else
        log.flushed_ = log.text_.size();
}

void CrashDisk::die(CrashLog& log, bool write, std::string_view bytes) {
    const CrashPoint point = armed_;
    armed_ = {};
    if (point.shape == CrashShape::kill) {
        // What the process had written is the system's: it stays.
        if (write) log.text_ += bytes.substr(0, kept_of(point.kept, bytes.size()));
    } else {
        // The machine stops: of every log, the flushed bytes and a torn prefix of the rest.
        if (write) log.text_ += bytes;
        for (CrashLog* l : logs_)
            l->text_.resize(l->flushed_ + kept_of(point.kept, l->unflushed()));
    }
    throw Crash{calls_.size()};
}

CrashLog::CrashLog(CrashDisk& disk) : disk_(disk) { disk_.logs_.push_back(this); }

CrashLog::~CrashLog() { std::erase(disk_.logs_, this); }

Result<std::string> CrashLog::open(const std::string&) {
    const std::size_t end = text_.rfind('\n');
    const std::size_t whole = end == std::string::npos ? 0 : end + 1;
    if (whole != text_.size()) {
        // Truncated and flushed before anything is appended, as the system's log does.
        text_.resize(whole);
        flushed_ = whole;
    }
    return text_;
}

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
