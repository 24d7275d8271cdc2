/*
 * Looks ids up in the system's user and group databases, copying names out of a local buffer, and
 * falls back when a lookup gives nothing.
 */
#include "system/accounts.hpp"

#include <grp.h>
#include <pwd.h>

#include <array>
#include <cerrno>
#include <cstdio>

namespace acctstmt {

std::optional<Account> account_of(uid_t uid) {
    std::vector<char> buffer(1024);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    // ERANGE means the entry's strings did not fit, so the buffer grows from 1024 to 2048 bytes
    // and on.
    while ((error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    // An unknown uid can leave error at 0 with only found null, so both are tested.
    if (error != 0 || found == nullptr) return std::nullopt;
    return Account{entry.pw_name, entry.pw_gid};
}

Group group_of(gid_t gid) {
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    int error = 0;
    while ((error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    // A failed lookup ends here too, indistinguishable from an unknown group.
    if (error != 0 || found == nullptr) return {"gid " + std::to_string(gid), {}};
    Group g{entry.gr_name, {}};
    for (char** member = entry.gr_mem; *member != nullptr; ++member)
        g.members.emplace_back(*member);
    return g;
}

std::string user_name(uid_t uid) {
    const std::optional<Account> account = account_of(uid);
    return account ? account->name : "uid " + std::to_string(uid);
}

std::string mode_text(mode_t mode) {
    std::array<char, 8> text{};
    // The mask drops the file type bits: 0100640 gives "0640".
    std::snprintf(text.data(), text.size(), "%04o", static_cast<unsigned>(mode & 07777));
    return text.data();
}

}  // namespace acctstmt
