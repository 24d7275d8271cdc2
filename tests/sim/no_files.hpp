/*
 * Answers file requests with fixed replies and keeps no state: names come back unchanged, nothing
 * exists, and each call that reports a condition gives FileCondition::other.
 */
#pragma once
// A file port that refuses everything, for parts that never touch files (the line entry).

#include <string>

#include "platform/files.hpp"

namespace acctstmt::sim {

class NoFiles : public FilePort {
public:
    std::string resolve_name(std::string_view name) override { return std::string(name); }
    bool exists(std::string_view) const override { return false; }
    // The handle is left unwritten, so a caller must look at the condition before using it.
    FileCondition open(std::string_view, FileAccess, FileHandle&) override {
        return FileCondition::other;
    }
    FileCondition create_empty(std::string_view) override { return FileCondition::other; }
    FileCondition size(FileHandle, std::uint64_t&) override { return FileCondition::other; }
    FileCondition stamp(FileHandle, FileStamp&) override { return FileCondition::other; }
    FileCondition read_at(FileHandle, std::uint64_t, std::span<std::uint8_t>,
                          std::size_t&) override {
        return FileCondition::other;
    }
    // Nothing to release, since open never hands out a handle.
    void close(FileHandle) override {}
    // Agrees with exists, which is false for any name.
    FileKind kind(std::string_view) override { return FileKind::missing; }
    std::string shown_path(std::string_view name) override { return std::string(name); }
};

}  // namespace acctstmt::sim
