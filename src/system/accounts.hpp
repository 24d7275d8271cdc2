#pragma once
// Who a file belongs to and what its mode lets, as the messages that refuse a file say them.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace acctstmt {

// A user as the system's accounts have it: the name and the primary group.
struct Account {
    std::string name;
    gid_t group = 0;
};

// A group as the system has it: its name and the users it lists (not those whose primary
// group it is).
struct Group {
    std::string name;
    std::vector<std::string> members;
};

// User `uid`'s entry; none when the system has no such user.
std::optional<Account> account_of(uid_t uid);
// Group `gid`'s entry; a group the system does not know ("gid N") lists nobody.
Group group_of(gid_t gid);
// Who a user is, for people: the name, else "uid N".
std::string user_name(uid_t uid);
// A file's permission bits as chmod takes them: "0640".
std::string mode_text(mode_t mode);

}  // namespace acctstmt
