// Settings and mail texts are read only when no one else could have made them say something:
// the user's or root's, not open for others to change, in a directory others cannot put
// another in (neither the name's nor, through a link, the file's); a file holding a password is
// moreover its owner's alone, or root's and its group's to read. Nothing read waits on a FIFO.

#include "system/text_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace acctstmt {
namespace {

struct Scratch {
    std::string dir;
    Scratch() {
        char name[] = "/tmp/acctstmt-text-XXXXXX";
        dir = ::mkdtemp(name);
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
    // A file of `mode` in a directory of `dir_mode`, its path.
    std::string file(const std::string& name, mode_t mode, mode_t dir_mode) const {
        const std::string sub = dir + "/" + name;
        std::filesystem::create_directory(sub);
        std::string path = sub + "/f.conf";
        std::ofstream(path) << "url = smtp://h:587\n";
        ::chmod(path.c_str(), mode);
        ::chmod(sub.c_str(), dir_mode);
        return path;
    }
};

TEST(TextFile, TrustedOnlyWhenNoOneElseCouldHaveChangedIt) {
    Scratch s;
    const struct {
        const char* name;
        mode_t mode;
        mode_t dir_mode;
        Trust trust;
        const char* refused;  // nullptr: read
    } cases[] = {
        {"data_open", 0666, 0777, Trust::data, nullptr},
        {"settings_group", 0664, 0770, Trust::settings, nullptr},
        {"settings_others_write", 0646, 0755, Trust::settings, "others may change it (mode 0646)"},
        {"settings_open_directory", 0644, 0777, Trust::settings, "its directory"},
        {"settings_sticky_directory", 0644, 01777, Trust::settings, nullptr},
        {"secret_own", 0600, 0700, Trust::secret, nullptr},
        // Root's may be its group's to read (the shop's settings under /etc), no one else's.
        {"secret_group_reads", 0640, 0700, Trust::secret,
         ::geteuid() == 0 ? nullptr : "it holds a password"},
        {"secret_group_writes", 0660, 0700, Trust::secret, "it holds a password"},
        {"secret_others_read", 0604, 0700, Trust::secret, "it holds a password"},
        {"secret_open_directory", 0600, 0777, Trust::secret, "its directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<std::string> read =
            read_text_file(s.file(c.name, c.mode, c.dir_mode), c.trust);
        if (c.refused == nullptr) {
            EXPECT_TRUE(read) << read.why();
            continue;
        }
        ASSERT_FALSE(read);
        EXPECT_NE(read.why().find(c.refused), std::string::npos) << read.why();
    }
    // A link in a directory of one's own to a file in one open to others is judged by the
    // file's directory too.
    const std::string target = s.file("open_target", 0644, 0777);
    const std::string safe = s.dir + "/safe";
    std::filesystem::create_directory(safe);
    ::chmod(safe.c_str(), 0700);
    std::filesystem::create_symlink(target, safe + "/mail.conf");
    const Result<std::string> linked = read_text_file(safe + "/mail.conf", Trust::settings);
    ASSERT_FALSE(linked);
    EXPECT_NE(linked.why().find("its directory " + s.dir + "/open_target is open"),
              std::string::npos)
        << linked.why();
    // Another user's file, as root finds it: it could say anything.
    if (::geteuid() == 0) {
        const std::string theirs = s.file("theirs", 0600, 0755);
        ASSERT_EQ(::chown(theirs.c_str(), 12345, 12345), 0);
        const Result<std::string> read = read_text_file(theirs, Trust::secret);
        ASSERT_FALSE(read);
        EXPECT_NE(read.why().find("belongs to another user (uid 12345)"), std::string::npos)
            << read.why();
        EXPECT_TRUE(read_text_file(theirs, Trust::data));
    }
}

// A FIFO or a device planted where a file is read is refused at once: the open does not wait
// for a writer.
TEST(TextFile, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    Scratch s;
    const std::string fifo = s.dir + "/contacts.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/null"), s.dir}) {
        const Result<std::string> read = read_text_file(path, Trust::data);
        ASSERT_FALSE(read) << path;
        EXPECT_EQ(read.why(), "not a regular file") << path;
    }
    // Opened so, a regular file reads as usual.
    const int fd = open_without_waiting(s.file("plain", 0600, 0700), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);
}

}  // namespace
}  // namespace acctstmt
