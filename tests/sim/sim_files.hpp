#pragma once
// Real files in a fresh temporary directory (removed at destruction), through LinuxFiles,
// with conditions a test can inject and counts of every call.
//
//   SimFiles files;
//   files.write_file("names.dat", bytes);                      // fixtures on disk
//   files.inject_open("names.dat", FileAccess::read_write, FileCondition::access_refused);
//   files.inject_read("", FileCondition::device_failure);      // "" = whatever file
//   ... run the code on `files` (it is a FilePort) ...
//   files.counts().read, files.open_log(), files.exists("names.dat")
//
// An injected condition answers the next matching call instead of the disk, once; several
// injections for the same kind of call are used in the order given. An injected `ok` lets
// that one call through to the disk (so `ok` then `device_failure` fails the second read).
// `files.on_read(hook)` has each read call the hook first, with the name and the offset, on the
// reading thread (one read at a time): a file cut or rewritten in the middle of a walk.
// `files = {}` starts over: the old directory is removed, a fresh empty one is used. Names are
// matched without regard to ASCII letter case; size and read injections match the name the handle
// was opened under.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
#include "system/linux_files.hpp"

namespace acctstmt::sim {

class SimFiles : public FilePort {
public:
    SimFiles();
    ~SimFiles() override;
    SimFiles(const SimFiles&) = delete;
    SimFiles& operator=(const SimFiles&) = delete;
    SimFiles(SimFiles&& other) noexcept;
    SimFiles& operator=(SimFiles&& other) noexcept;

    // The temporary directory the files live in, and the full path of a name in it.
    const std::string& root() const { return root_; }
    std::string path(std::string_view name) const;

    // Fixtures.
    void write_file(std::string_view name, std::string_view bytes);
    void make_sparse(std::string_view name, std::uint64_t length);  // holes only, no data
    void make_directory(std::string_view name);
    bool exists(std::string_view name) const override;
    std::string read_file(std::string_view name) const;
    std::vector<std::string> entries() const;  // names in the directory, sorted

    // Faults.
    void inject_open(std::string_view name, FileAccess access, FileCondition condition);
    void inject_create(std::string_view name, FileCondition condition);
    void inject_size(std::string_view name, FileCondition condition);
    void inject_read(std::string_view name, FileCondition condition);
    using ReadHook = std::function<void(std::string_view name, std::uint64_t offset)>;
    void on_read(ReadHook hook) { read_hook_ = std::move(hook); }

    // What was asked.
    struct Counts {
        int resolve = 0;
        int open = 0;
        int create = 0;
        int size = 0;
        int read = 0;
        int close = 0;
        int stamp = 0;
    };
    const Counts& counts() const { return counts_; }
    struct OpenCall {
        std::string name;
        FileAccess access;
        FileCondition result;
    };
    const std::vector<OpenCall>& open_log() const { return open_log_; }
    int handles_open() const { return static_cast<int>(handle_names_.size()); }

    std::string resolve_name(std::string_view name) override;
    FileCondition open(std::string_view name, FileAccess access, FileHandle& handle) override;
    FileCondition create_empty(std::string_view name) override;
    FileCondition size(FileHandle handle, std::uint64_t& length) override;
    FileCondition stamp(FileHandle handle, FileStamp& stamp) override;
    FileCondition read_at(FileHandle handle, std::uint64_t offset, std::span<std::uint8_t> buffer,
                          std::size_t& got) override;
    void close(FileHandle handle) override;
    FileKind kind(std::string_view name) override { return real_.kind(name); }
    std::string shown_path(std::string_view name) override { return real_.shown_path(name); }

private:
    enum class Call { open_read_write, open_write_only, open_read_only, create, size, read };
    struct Injection {
        Call call;
        std::string name;
        FileCondition condition;
    };
    // The first injection for this call and name, taken out of the list.
    bool take_injection(Call call, std::string_view name, FileCondition& condition);
    std::string name_of(FileHandle handle) const;
    void release() noexcept;  // closes what is open, removes the directory

    std::string root_;
    LinuxFiles real_;
    std::vector<Injection> injections_;
    std::map<FileHandle, std::string> handle_names_;
    Counts counts_;
    std::vector<OpenCall> open_log_;
    ReadHook read_hook_;
    std::mutex reading_;  // reads come from several threads at once
};

}  // namespace acctstmt::sim
