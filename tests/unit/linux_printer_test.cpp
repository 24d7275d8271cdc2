/*
 * Runs LinuxPrinter against pseudo-terminals, FIFOs, ordinary files and /dev/null, so no real
 * printer is needed. In the terminal tests the printer opens the slave path of a Pty, and the test
 * reads the master to see what arrived, leaves it unread so that writes block, or closes it so
 * that the device vanishes. The refusal cases build their path inside a TempDir, and one of them
 * passes a descriptor to the fixture through a global that TearDown closes. Each printer is
 * declared after its Pty or TempDir and so is destroyed before it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "base/failure.hpp"
#include "system/linux_printer.hpp"

using namespace acctstmt;
namespace fs = std::filesystem;

namespace {

// A pseudo-terminal whose slave plays the printer device; the test reads the master.
class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The slave can be opened only after grantpt and unlockpt. A failure leaves slave_path_
        // empty, which ok() reports, because a constructor cannot use ASSERT.
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        // ptsname returns a static buffer that a later call may overwrite, hence the copy.
        const char* name = ::ptsname(master_);
        if (name != nullptr) slave_path_ = name;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() { close_master(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0 && !slave_path_.empty(); }
    const std::string& slave_path() const { return slave_path_; }
    void close_master() {
        // Setting master_ to -1 lets the destructor run after an explicit close without closing a
        // descriptor number that has since been reused.
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    // Reads until `count` bytes have come or nothing more comes for a while (so a broken
    // printer makes the test fail instead of hang).
    std::string read(std::size_t count) {
        std::string got;
        char buffer[4096];
        while (got.size() < count) {
            pollfd pfd{master_, POLLIN, 0};
            // The five seconds start anew for each chunk, so a slow but steady writer is not cut
            // off.
            if (::poll(&pfd, 1, 5000) <= 0) break;
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            // A chunk is not cut to `count`, so the result may be longer than asked for; callers
            // that compare the text or its size thereby notice extra bytes.
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    // Takes whatever is waiting, without waiting.
    std::size_t drain() {
        std::size_t total = 0;
        char buffer[4096];
        for (;;) {
            // The master is non-blocking, so an empty terminal gives -1 here and ends the loop.
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) return total;
            total += static_cast<std::size_t>(n);
        }
    }

private:
    int master_ = -1;
    std::string slave_path_;
};

// A directory of its own for one test, removed with its contents at the end. An empty path() means
// it could not be created.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/linux_printer_test.XXXXXX";
        // mkdtemp writes the final name into `pattern`, which therefore has to be a writable
        // array.
        if (::mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        // The error_code overload reports a failed removal without throwing, as a destructor must
        // not throw.
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(LinuxPrinter, EveryByteArrivesUnchangedAndInOrder) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    LinuxPrinter printer(pty.slave_path());
    ASSERT_EQ(printer.open(), PrinterCondition::ok);
    ASSERT_TRUE(printer.is_open());
    std::string sent;
    for (int round = 0; round < 2; ++round) {
        for (int b = 0; b < 256; ++b) {
            ASSERT_EQ(printer.write_byte(static_cast<std::uint8_t>(b)), PrinterCondition::ok)
                << "byte " << b;
            sent.push_back(static_cast<char>(b));
        }
    }
    // All 512 bytes were written before this first read, so they wait in the terminal's buffer
    // until now.
    const std::string got = pty.read(sent.size());
    ASSERT_EQ(got.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(got[i]), static_cast<unsigned char>(sent[i]))
            << "at " << i;
    printer.close();
    EXPECT_FALSE(printer.is_open());
}

TEST(LinuxPrinter, TerminalIsRawWhileOpenAndGetsItsSettingsBack) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    // Terminal settings belong to the terminal, not to a descriptor, so this second one sees what
    // the printer sets and can still read it after the printer has closed its own.
    const int watch = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(watch, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(watch, &before), 0);
    // Without this precondition, finding OPOST clear later would prove nothing.
    ASSERT_TRUE(before.c_oflag & OPOST);  // a fresh terminal translates output

    LinuxPrinter printer(pty.slave_path());
    ASSERT_EQ(printer.open(), PrinterCondition::ok);
    termios during{};
    ASSERT_EQ(::tcgetattr(watch, &during), 0);
    EXPECT_FALSE(during.c_oflag & OPOST);
    EXPECT_FALSE(during.c_lflag & ICANON);
    EXPECT_FALSE(during.c_iflag & IXON);

    printer.close();
    termios after{};
    ASSERT_EQ(::tcgetattr(watch, &after), 0);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    ::close(watch);

    // Open again after a close: works, raw again.
    ASSERT_EQ(printer.open(), PrinterCondition::ok);
    ASSERT_EQ(printer.write_byte('\n'), PrinterCondition::ok);
    // If output translation were still on, the newline would arrive as "\r\n" and the comparison
    // would fail.
    EXPECT_EQ(pty.read(1), "\n");
}

struct NotAPrinterCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    std::function<std::string(const fs::path& dir)> make;  // returns the device path
};

// The case as a test's parameter is shown: by its name, not its bytes.
void PrintTo(const NotAPrinterCase& c, std::ostream* os) { *os << c.name; }

// A reader that a case keeps on its FIFO while the printer tries it.
int fifo_reader = -1;

class LinuxPrinterRefuses : public ::testing::TestWithParam<NotAPrinterCase> {
protected:
    // Runs after a failed ASSERT as well, so the descriptor does not leak into the next case.
    void TearDown() override {
        if (fifo_reader >= 0) ::close(fifo_reader);
        fifo_reader = -1;
    }
};

TEST_P(LinuxPrinterRefuses, DeviceUnavailableAndStaysClosed) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string path = GetParam().make(dir.path());
    LinuxPrinter printer(path);
    // The second attempt shows that a refused open leaves nothing behind that would let a later
    // one through.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(printer.open(), PrinterCondition::unavailable);
        EXPECT_FALSE(printer.is_open());
        EXPECT_NE(printer.write_byte('x'), PrinterCondition::ok);
    }
    // Nothing was written into a file that happened to be there.
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        // The file was made with the three bytes "old": truncating it would leave 0, appending
        // would give 4. The missing_path case gets here only if open() created the file, and then
        // the size is 0.
        EXPECT_EQ(fs::file_size(path), 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LinuxPrinterRefuses,
    ::testing::Values(
        NotAPrinterCase{"fifo_without_reader",
                        [](const fs::path& d) {
                            std::string p = d / "fifo";
                            ::mkfifo(p.c_str(), 0600);
                            // A write-only open of a FIFO without a reader blocks, or fails at
                            // once when it is non-blocking; a blocking one would hang this case.
                            return p;
                        }},
        NotAPrinterCase{"fifo_with_reader",
                        [](const fs::path& d) {
                            std::string p = d / "fifo";
                            ::mkfifo(p.c_str(), 0600);
                            // O_NONBLOCK lets this open return although nobody writes yet. With a
                            // reader present, a write-only open of the FIFO can succeed.
                            fifo_reader = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                            return p;
                        }},
        NotAPrinterCase{"regular_file",
                        [](const fs::path& d) {
                            std::string p = d / "LPT1";
                            std::FILE* f = std::fopen(p.c_str(), "w");
                            if (f != nullptr) {
                                std::fputs("old", f);
                                std::fclose(f);
                            }
                            return p;
                        }},
        NotAPrinterCase{"directory", [](const fs::path& d) { return d.string(); }},
        NotAPrinterCase{"missing_path",
                        [](const fs::path& d) { return (d / "no-such-device").string(); }},
        NotAPrinterCase{"missing_directory",
                        [](const fs::path& d) { return (d / "no-such-dir" / "lp0").string(); }}),
    [](const ::testing::TestParamInfo<NotAPrinterCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(LinuxPrinter, FirstPortMustAnswerThePortStatus) {
    // /dev/null is a character device but no printer port.
    LinuxPrinter printer("", "/dev/null");
    EXPECT_EQ(printer.device_path(), "/dev/null");
    // The path from the second constructor argument is held to a stricter check: the next test
    // passes /dev/null as the first argument and it is accepted.
    EXPECT_EQ(printer.open(), PrinterCondition::unavailable);
    EXPECT_FALSE(printer.is_open());
}

TEST(LinuxPrinter, RedirectionToAnyCharacterDeviceIsAccepted) {
    LinuxPrinter printer("/dev/null", "/nonexistent/lp0");
    EXPECT_EQ(printer.device_path(), "/dev/null");
    ASSERT_EQ(printer.open(), PrinterCondition::ok);
    EXPECT_EQ(printer.write_byte('A'), PrinterCondition::ok);
    EXPECT_EQ(printer.write_byte(12), PrinterCondition::ok);
}

TEST(LinuxPrinter, PrinterThatTakesNothingTimesOutThenRecovers) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    LinuxPrinter printer(pty.slave_path());
    printer.set_timeout(std::chrono::milliseconds(100));
    ASSERT_EQ(printer.open(), PrinterCondition::ok);
    PrinterCondition result = PrinterCondition::ok;
    // The limit of 4,000,000 ends the loop if no time-out ever comes; `result` is then still ok
    // and the check below fails.
    long written = 0;
    // The terminal's buffers hold some tens of kilobytes; nobody reads them here.
    while (written < 4'000'000 && (result = printer.write_byte('x')) == PrinterCondition::ok)
        ++written;
    EXPECT_EQ(result, PrinterCondition::timed_out);
    EXPECT_GT(written, 0);
    EXPECT_TRUE(printer.is_open());

    // Once the reader takes bytes again, printing goes on.
    EXPECT_GT(pty.drain(), 0u);
    EXPECT_EQ(printer.write_byte('y'), PrinterCondition::ok);
}

// A request to end the process cuts the wait for a printer that takes nothing short; it does
// not stop a printer that takes its bytes. A wait that is not cut short runs out the long
// time-out without ever asking.
TEST(LinuxPrinter, RequestToEndCutsTheWaitForABusyPrinterShort) {
    struct Case {
        const char* name;
        bool reader_takes_bytes;
        PrinterCondition expected;
    };
    const Case cases[] = {
        {"printer takes nothing", false, PrinterCondition::timed_out},
        {"printer takes its bytes", true, PrinterCondition::ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ASSERT_TRUE(pty.ok());
        LinuxPrinter printer(pty.slave_path());
        printer.set_timeout(std::chrono::seconds(20));
        bool stop = false;
        // Tells a wait that consulted the callback from one that merely ran out, since both end in
        // timed_out.
        int asked = 0;
        printer.set_stop_request([&] {
            ++asked;
            return stop;
        });
        ASSERT_EQ(printer.open(), PrinterCondition::ok);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(printer.write_byte('a'), PrinterCondition::ok);
        stop = true;  // asked to end from here on

        PrinterCondition result = PrinterCondition::ok;
        long written = 0;
        if (c.reader_takes_bytes) {
            // `stop` is already true here, yet each write must succeed. Draining every 100 bytes
            // keeps the buffer from filling, so no write has to wait for room.
            for (; written < 1000 && (result = printer.write_byte('b')) == PrinterCondition::ok;
                 ++written)
                if (written % 100 == 0) pty.drain();
        } else {
            while (written < 4'000'000 &&
                   (result = printer.write_byte('b')) == PrinterCondition::ok)
                ++written;
        }
        EXPECT_EQ(result, c.expected);
        EXPECT_TRUE(printer.is_open());
        if (c.reader_takes_bytes) {
            EXPECT_EQ(written, 1000);
        } else {
            EXPECT_GT(asked, 0);
            // The byte it gave up on was not sent; the printer goes on once it takes bytes.
            EXPECT_GT(pty.drain(), 0u);
            // Withdrawn before the last write, so that this write tests recovery alone.
            stop = false;
            EXPECT_EQ(printer.write_byte('c'), PrinterCondition::ok);
        }
    }
}

TEST(LinuxPrinter, DeviceGoneWhileOpenIsAnIoError) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    LinuxPrinter printer(pty.slave_path());
    ASSERT_EQ(printer.open(), PrinterCondition::ok);
    ASSERT_EQ(printer.write_byte('a'), PrinterCondition::ok);
    // With the master gone the slave is hung up and writes to it fail, which has to be told apart
    // from a printer that is merely busy.
    pty.close_master();
    EXPECT_EQ(printer.write_byte('b'), PrinterCondition::io_error);
}

TEST(LinuxPrinter, WriteProtectedDeviceIsPermissionDenied) {
    // Root passes the mode bits, so the open below would succeed.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    Pty pty;
    ASSERT_TRUE(pty.ok());
    // Leaves the owner read access only; the slave belongs to the user running the test, who may
    // therefore change its mode.
    ASSERT_EQ(::chmod(pty.slave_path().c_str(), 0400), 0);
    LinuxPrinter printer(pty.slave_path());
    EXPECT_EQ(printer.open(), PrinterCondition::write_protected);
    EXPECT_FALSE(printer.is_open());
}

}  // namespace
