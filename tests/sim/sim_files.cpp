/*
 * The counted calls go to LinuxFiles on a directory of the object's own, unless an injected
 * condition answers first; resolve_name and stamp take no injections. handle_names_ ties each
 * handle opened here to its name: size and read injections are matched through it, and close and
 * release learn from it what is still open. Destruction and move assignment both give up the old
 * directory through release.
 */
#include "sim/sim_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace acctstmt::sim {

namespace {

// mkdtemp replaces the X's in place, so pattern holds the name of the new directory afterwards. An
// unset or empty TMPDIR falls back to /tmp.
std::string make_temp_dir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/acctstmt-files-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    return pattern;
}

// Folds A to Z only, by the 32 between the cases in ASCII ('A' is 65, 'a' is 97); all other bytes
// must match exactly.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// root_ is declared before real_, so the directory exists by the time LinuxFiles gets its path.
SimFiles::SimFiles() : root_(make_temp_dir()), real_(root_) {}

SimFiles::~SimFiles() { release(); }

SimFiles::SimFiles(SimFiles&& other) noexcept
    : root_(std::move(other.root_)),
      real_(std::move(other.real_)),
      injections_(std::move(other.injections_)),
      handle_names_(std::move(other.handle_names_)),
      counts_(other.counts_),
      open_log_(std::move(other.open_log_)),
      read_hook_(std::move(other.read_hook_)) {
    // With no root and no handles, the destructor of the moved-from object neither closes nor
    // removes what now belongs here. The mutex is not moved along, so no read may be running
    // during a move.
    other.root_.clear();
    other.handle_names_.clear();
}

SimFiles& SimFiles::operator=(SimFiles&& other) noexcept {
    // Without this, release would delete the directory the object is about to keep.
    if (this == &other) return *this;
    release();
    root_ = std::move(other.root_);
    real_ = std::move(other.real_);
    injections_ = std::move(other.injections_);
    handle_names_ = std::move(other.handle_names_);
    counts_ = other.counts_;
    open_log_ = std::move(other.open_log_);
    read_hook_ = std::move(other.read_hook_);
    other.root_.clear();
    other.handle_names_.clear();
    return *this;
}

void SimFiles::release() noexcept {
    for (const auto& [handle, name] : handle_names_) real_.close(handle);
    handle_names_.clear();
    // An empty root means the directory was already removed or handed to another object.
    if (root_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    root_.clear();
}

std::string SimFiles::path(std::string_view name) const { return root_ + "/" + std::string(name); }

void SimFiles::write_file(std::string_view name, std::string_view bytes) {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write fixture " + std::string(name));
}

void SimFiles::make_sparse(std::string_view name, std::uint64_t length) {
    const std::string p = path(name);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // ftruncate extends the empty file without writing data, so a huge length takes next to no
    // space where the file system supports holes.
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(length)) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::system_error(errno, std::generic_category(), "sparse fixture");
    }
    ::close(fd);
}

void SimFiles::make_directory(std::string_view name) {
    std::filesystem::create_directory(path(name));
}

bool SimFiles::exists(std::string_view name) const {
    std::error_code ec;
    return std::filesystem::exists(path(name), ec);
}

// A file that is missing or cannot be opened reads as an empty string; exists tells it from an
// empty one.
std::string SimFiles::read_file(std::string_view name) const {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> SimFiles::entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void SimFiles::inject_open(std::string_view name, FileAccess access, FileCondition condition) {
    const Call call = access == FileAccess::read_write   ? Call::open_read_write
                      : access == FileAccess::write_only ? Call::open_write_only
                                                         : Call::open_read_only;
    injections_.push_back({call, std::string(name), condition});
}

void SimFiles::inject_create(std::string_view name, FileCondition condition) {
    injections_.push_back({Call::create, std::string(name), condition});
}

void SimFiles::inject_size(std::string_view name, FileCondition condition) {
    injections_.push_back({Call::size, std::string(name), condition});
}

void SimFiles::inject_read(std::string_view name, FileCondition condition) {
    injections_.push_back({Call::read, std::string(name), condition});
}

bool SimFiles::take_injection(Call call, std::string_view name, FileCondition& condition) {
    const auto it = std::find_if(injections_.begin(), injections_.end(), [&](const Injection& i) {
        return i.call == call && (i.name.empty() || same_name(i.name, name));
    });
    if (it == injections_.end()) return false;
    condition = it->condition;
    injections_.erase(it);
    return true;
}

// An unknown or closed handle gives an empty name, which only an injection without a name can
// match.
std::string SimFiles::name_of(FileHandle handle) const {
    const auto it = handle_names_.find(handle);
    return it == handle_names_.end() ? std::string() : it->second;
}

std::string SimFiles::resolve_name(std::string_view name) {
    ++counts_.resolve;
    return real_.resolve_name(name);
}

FileCondition SimFiles::open(std::string_view name, FileAccess access, FileHandle& handle) {
    ++counts_.open;
    const Call call = access == FileAccess::read_write   ? Call::open_read_write
                      : access == FileAccess::write_only ? Call::open_write_only
                                                         : Call::open_read_only;
    FileCondition c = FileCondition::ok;
    // The disk is asked when nothing matches or the match is ok. An injected failure leaves handle
    // untouched and records no name for it; the log gets the result either way.
    if (!take_injection(call, name, c) || c == FileCondition::ok) {
        c = real_.open(name, access, handle);
        if (c == FileCondition::ok) handle_names_[handle] = std::string(name);
    }
    open_log_.push_back({std::string(name), access, c});
    return c;
}

FileCondition SimFiles::create_empty(std::string_view name) {
    ++counts_.create;
    FileCondition c = FileCondition::ok;
    if (take_injection(Call::create, name, c) && c != FileCondition::ok) return c;
    return real_.create_empty(name);
}

FileCondition SimFiles::size(FileHandle handle, std::uint64_t& length) {
    ++counts_.size;
    FileCondition c = FileCondition::ok;
    if (take_injection(Call::size, name_of(handle), c) && c != FileCondition::ok) return c;
    return real_.size(handle, length);
}

FileCondition SimFiles::stamp(FileHandle handle, FileStamp& stamp) {
    ++counts_.stamp;
    return real_.stamp(handle, stamp);
}

FileCondition SimFiles::read_at(FileHandle handle, std::uint64_t offset,
                                std::span<std::uint8_t> buffer, std::size_t& got) {
    {
        // Covers the count, the injections and the hook, and ends before the disk read, so reads
        // of several threads can overlap there. The hook must not call read_at on this object: the
        // mutex is not recursive.
        const std::lock_guard lock(reading_);
        ++counts_.read;
        FileCondition c = FileCondition::ok;
        if (take_injection(Call::read, name_of(handle), c) && c != FileCondition::ok) {
            got = 0;
            return c;
        }
        // Runs before the disk is read, so this same read already meets what the hook changed in
        // the file. A read that fails by injection returns earlier and does not reach the hook.
        if (read_hook_) read_hook_(name_of(handle), offset);
    }
    return real_.read_at(handle, offset, buffer, got);
}

// Counted even when the handle is unknown or already closed.
void SimFiles::close(FileHandle handle) {
    ++counts_.close;
    // Only handles this port gave out and has not closed: never a stray descriptor.
    if (handle_names_.erase(handle) != 0) real_.close(handle);
}

}  // namespace acctstmt::sim
