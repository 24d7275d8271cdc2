// The hand-off to the menu program on the simulated platform, and the Linux side of starting
// a program in place of this one.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "control/error_trap.hpp"
#include "control/hand_off.hpp"
#include "data/customer_file.hpp"
#include "data/transaction_file.hpp"
#include "sim/sim_platform.hpp"
#include "system/linux_process.hpp"

namespace acctstmt {
namespace {

using sim::SimulatedExec;
using sim::SimWorld;

// Compared with a whole trimmed row, so the console must show this text from column 1 with nothing
// after it.
const std::string key_prompt = "Hit any key to return to system";
const std::string menu_script = "#!/bin/sh\necho menu\n";

// The program as it stands at the question: both files open, the printer used, the trap armed.
void program_at_the_question(SimWorld& w) {
    open_customer_file(w.session.customers);
    open_transaction_file(w.session.transactions);
    // ASSERT_EQ returns from the function it stands in, which is why this helper has to be void.
    ASSERT_EQ(w.printer.open(), PrinterCondition::ok);
    w.session.trap.arm();
    // Clearing puts the cursor back at row 1, so the tests can count line ends by row: row 2 after
    // hand_off's own line end, row 1 if it never wrote one.
    w.session.console.clear();
}

// The path handed to exec, or nothing when hand_off ended otherwise.
std::optional<std::string> started(SimWorld& w, std::string_view name = "INVOICE.exe") {
    // Only SimulatedExec is turned into a value. A RuntimeFailure or ProgramEnd goes on to the
    // test and fails it as an unexpected exception; nullopt is left for a hand_off that simply
    // returns.
    try {
        hand_off(w.session, name);
    } catch (const SimulatedExec& exec) {
        return exec.path;
    }
    return std::nullopt;
}

// For an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so erase(0) empties
// the string. A blank row therefore compares equal to "".
std::string trimmed_row(const Console& console, int row) {
    std::string text = console.row_text(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// What must hold once hand_off has passed its check of the menu file, whether the start then
// succeeds, fails or is called off by a request to end. The restore count is a lower bound, so
// restoring the terminal more than once is accepted.
void expect_given_up(SimWorld& w) {
    EXPECT_FALSE(w.session.customers.is_open());
    EXPECT_FALSE(w.session.transactions.is_open());
    EXPECT_EQ(w.files.handles_open(), 0);
    EXPECT_FALSE(w.printer.is_open());
    EXPECT_GE(w.terminal.restores, 1);
}

TEST(HandOff, StartsTheMenuProgramAtOnceWhenNothingFailed) {
    SimWorld w;
    program_at_the_question(w);
    w.files.write_file("INVOICE.exe", menu_script);
    // A key lies ready but must not be taken: one key left and zero waits below show that hand_off
    // neither asked for it nor discarded it.
    w.terminal.push_char('k');

    EXPECT_EQ(started(w), "INVOICE.exe");
    expect_given_up(w);
    EXPECT_EQ(w.terminal.waits, 0);
    EXPECT_EQ(w.terminal.keys_left(), 1u);
    EXPECT_TRUE(w.process.pauses.empty());
    EXPECT_EQ(w.printer.bytes(), "");  // no form feed, nothing else
    // The line end on the cleared screen, and nothing else written.
    EXPECT_EQ(w.session.console.row(), 2);
    // Row 2, column 1 is the trace of a single line end from the cleared screen. The loop over all
    // 24 rows then shows that no visible text went with it.
    EXPECT_EQ(w.session.console.col(), 1);
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(trimmed_row(w.session.console, r), "") << r;
    EXPECT_EQ(w.process.exec_paths, std::vector<std::string>{"INVOICE.exe"});
}

TEST(HandOff, FindsTheFileByItsUpperCaseNameInAnyCase) {
    struct Case {
        const char* program_name;
        const char* on_disk;
        const char* exec_path;
    };
    const Case cases[] = {
        {"INVOICE.exe", "INVOICE.exe", "INVOICE.exe"},
        {"INVOICE.exe", "invoice.exe", "invoice.exe"},
        {"INVOICE.exe", "INVOICE.EXE", "INVOICE.EXE"},
        {"invoice", "INVOICE.EXE", "INVOICE.EXE"},  // the default extension
        {"menu.bin", "MENU.BIN", "MENU.BIN"},       // an extension of its own is kept
        {"tools\\menu.x", "TOOLS/MENU.X", "TOOLS/MENU.X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on_disk);
        SimWorld w;
        program_at_the_question(w);
        const std::string on_disk = c.on_disk;
        if (on_disk.find('/') != std::string::npos)
            w.files.make_directory(on_disk.substr(0, on_disk.find('/')));
        w.files.write_file(on_disk, menu_script);
        EXPECT_EQ(started(w, c.program_name), c.exec_path);
        EXPECT_EQ(w.process.program_opens, std::vector<std::string>{c.exec_path});
    }
}

// Two files that differ only in case stand side by side. The exact spelling wins although it was
// written second, so the order of creation does not decide.
TEST(HandOff, TheNameAsGivenComesBeforeItsUpperCaseForm) {
    SimWorld w;
    program_at_the_question(w);
    w.files.write_file("INVOICE.EXE", menu_script);
    w.files.write_file("INVOICE.exe", menu_script);
    EXPECT_EQ(started(w), "INVOICE.exe");
}

TEST(HandOff, AfterACaughtFailureTheKeyIsAskedFirst) {
    SimWorld w;
    program_at_the_question(w);
    w.files.write_file("INVOICE.exe", menu_script);
    // The trap must already be armed for this to return true. The caught failure is what makes
    // hand_off ask for a key before it starts the menu program.
    ASSERT_TRUE(w.session.trap.catches(RuntimeFailure(ErrorNumber::out_of_paper, "test.earlier")));
    // Six entries are queued: y, y, pause, k, pause, z. The "yy" typed ahead does not answer the
    // prompt; it is dropped, the wait goes past the first pause and takes 'k', and two entries
    // remain.
    w.terminal.push_text("yy").push_pause().push_char('k').push_pause().push_char('z');

    EXPECT_EQ(started(w), "INVOICE.exe");
    expect_given_up(w);
    EXPECT_EQ(w.terminal.waits, 1);
    EXPECT_EQ(w.terminal.keys_left(), 2u);  // the pause and 'z': one key was taken
    EXPECT_EQ(w.process.pauses.size(), 1u);
    // The hand-off's own line end, then the prompt's: row 3, on the cleared screen.
    EXPECT_EQ(trimmed_row(w.session.console, 3), key_prompt);
    // The prompt on row 3 is followed by a line end of its own, which leaves the cursor on row 4.
    EXPECT_EQ(w.session.console.row(), 4);
}

TEST(HandOff, AfterACaughtFailureNoKeyIsAskedWhenRedirected) {
    struct Case {
        bool stdin_redirected;
        bool stdout_redirected;
    };
    // Either stream being redirected is enough to drop the question. The pair with neither
    // redirected is the test above, where the key is asked for.
    for (const Case& c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        SimWorld w;
        program_at_the_question(w);
        w.files.write_file("INVOICE.exe", menu_script);
        ASSERT_TRUE(
            w.session.trap.catches(RuntimeFailure(ErrorNumber::device_timeout, "test.earlier")));
        w.process.stdin_is_redirected = c.stdin_redirected;
        w.process.stdout_is_redirected = c.stdout_redirected;
        EXPECT_EQ(started(w), "INVOICE.exe");
        EXPECT_EQ(w.terminal.waits, 0);
        // Row 3 is where the prompt stands when it is shown, so a blank row here means it was left
        // out and not just left unanswered.
        EXPECT_EQ(trimmed_row(w.session.console, 3), "");
        expect_given_up(w);
    }
}

// Asked to end (SIGTERM, SIGHUP) once the program has begun giving itself up: it ends as a
// shutdown does, and the menu program is not started in its place.
TEST(HandOff, RequestToEndWhileGivingUpEndsWithoutStartingTheMenu) {
    struct Case {
        const char* name;
        bool caught_failure;  // so that a key is awaited first
        bool answered_by_request;
    };
    const Case cases[] = {
        {"at the key wait after a caught failure", true, true},
        {"with nothing to wait for", false, false},
        {"before the key wait after a caught failure", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimWorld w;
        program_at_the_question(w);
        w.files.write_file("INVOICE.exe", menu_script);
        if (c.caught_failure) {
            ASSERT_TRUE(
                w.session.trap.catches(RuntimeFailure(ErrorNumber::out_of_paper, "test.earlier")));
        }
        // The two ways a request can arrive: as the answer that ends a key wait, or as a flag
        // already set before hand_off is called.
        if (c.answered_by_request)
            w.terminal.push_terminate();  // the request comes as the key wait's answer
        else
            w.terminal.terminate_requested = true;  // it came in while nothing waited

        // Stays empty unless ProgramEnd arrives, so a hand_off that merely returned would not pass
        // for an exit with status 0.
        std::optional<int> status;
        try {
            hand_off(w.session, "INVOICE.exe");
        } catch (const ProgramEnd& end) {
            status = exit_code(end.status);
        } catch (const SimulatedExec&) {
            ADD_FAILURE() << "the menu program was started";
        }
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(w.process.exec_paths.empty());
        EXPECT_TRUE(w.process.stdout_text.empty());
        // A request that is already pending does not skip the wait after a caught failure: the
        // third case still counts one wait, which the request then ends.
        EXPECT_EQ(w.terminal.waits, c.caught_failure ? 1 : 0);
        expect_given_up(w);
    }
}

// A failure of the check leaves the program whole: it is an ordinary run-time failure.
TEST(HandOff, CheckFailuresAreRaisedWhileTheProgramIsWhole) {
    enum class Fixture { none, script, directory, not_executable };
    struct Case {
        const char* name;
        const char* program_name;
        Fixture fixture;
        std::optional<ProgramCondition> open_condition;  // what the open finds instead
        ErrorNumber number;
    };
    const Case cases[] = {
        {"missing", "INVOICE.exe", Fixture::none, {}, ErrorNumber::file_not_found},
        {"directory of that name",
         "INVOICE.exe",
         Fixture::directory,
         {},
         ErrorNumber::path_file_access_error},
        {"not executable",
         "INVOICE.exe",
         Fixture::not_executable,
         {},
         ErrorNumber::path_file_access_error},
        {"refused on the open file", "INVOICE.exe", Fixture::script, ProgramCondition::refused,
         ErrorNumber::path_file_access_error},
        {"no free handle", "INVOICE.exe", Fixture::script, ProgramCondition::no_handle,
         ErrorNumber::too_many_files},
        {"refused otherwise", "INVOICE.exe", Fixture::script, ProgramCondition::other,
         ErrorNumber::file_not_found},
        {"missing directory",
         "NOWHERE/INVOICE.exe",
         Fixture::script,
         {},
         ErrorNumber::file_not_found},
        {"empty name", "", Fixture::script, {}, ErrorNumber::bad_file_name},
        {"directory only", "tools/", Fixture::script, {}, ErrorNumber::bad_file_name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimWorld w;
        program_at_the_question(w);
        if (c.fixture == Fixture::script || c.fixture == Fixture::not_executable)
            w.files.write_file("INVOICE.exe", menu_script);
        if (c.fixture == Fixture::directory) w.files.make_directory("INVOICE.exe");
        if (c.fixture == Fixture::not_executable) w.process.not_executable.insert("INVOICE.exe");
        w.process.open_failure = c.open_condition;
        const int handles_before = w.files.handles_open();

        std::optional<ErrorNumber> raised;
        try {
            hand_off(w.session, c.program_name);
        } catch (const RuntimeFailure& failure) {
            raised = failure.number();
        } catch (const SimulatedExec&) {
            ADD_FAILURE() << "started";
        }
        EXPECT_EQ(raised, c.number);
        // Still whole: nothing closed, nothing given back, nothing started, no line end.
        EXPECT_TRUE(w.session.customers.is_open());
        EXPECT_TRUE(w.session.transactions.is_open());
        EXPECT_TRUE(w.printer.is_open());
        EXPECT_EQ(w.files.handles_open(), handles_before);
        EXPECT_EQ(w.terminal.restores, 0);
        EXPECT_TRUE(w.process.exec_paths.empty());
        EXPECT_EQ(w.session.console.row(), 1);
        EXPECT_EQ(w.session.trap.state(), TrapState::armed);
    }
}

// The file holds 10 bytes. Reading less than was asked for is not an error here, unlike a read
// that fails, which raises path_file_access_error.
TEST(HandOff, ShortFileIsStillAProgram) {
    SimWorld w;
    program_at_the_question(w);
    w.files.write_file("INVOICE.exe", "#!/bin/sh\n");  // fewer than 28 bytes
    EXPECT_EQ(started(w), "INVOICE.exe");
}

// By the time exec fails, the files, printer and terminal are already given up, so the failure can
// no longer be raised as an ordinary run-time failure. It ends the process through ProgramEnd:
// lack of memory silently with status 8, the others with a message and 255.
TEST(HandOff, FailedStartEndsTheProcessWithItsMessageAndStatus) {
    struct Case {
        ExecFailure failure;
        const char* message;
        int status;
    };
    const Case cases[] = {
        {ExecFailure::no_memory, "", 8},
        {ExecFailure::bad_format, "\nrun-time error R6006\n- bad format on exec\n", 255},
        {ExecFailure::bad_environment, "\nrun-time error R6007\n- bad environment on exec\n", 255},
        {ExecFailure::other, "\nrun-time error R6005\n- not enough memory on exec\n", 255},
    };
    for (const Case& c : cases) {
        // Three of the four cases share status 255, so the message is traced as well to tell them
        // apart.
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.message);
        SimWorld w;
        program_at_the_question(w);
        w.files.write_file("INVOICE.exe", menu_script);
        w.process.exec_failure = c.failure;

        std::optional<int> status;
        try {
            hand_off(w.session, "INVOICE.exe");
        } catch (const ProgramEnd& end) {
            status = exit_code(end.status);
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(w.process.stdout_text, c.message);
        // One entry: a failed start is not tried again, under this name or another.
        EXPECT_EQ(w.process.exec_paths, std::vector<std::string>{"INVOICE.exe"});
        expect_given_up(w);
    }
}
// ---- The Linux side of the start: which files may be started, and execve's errors.

class LinuxProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/acctstmt_process_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string make_file(const std::string& name, const std::string& content, mode_t mode) {
        std::string path = dir_ + "/" + name;
        // The stream is a temporary, flushed and closed at the end of this statement. A file still
        // open for writing could not be executed: execve would answer ETXTBSY.
        std::ofstream(path, std::ios::binary) << content;
        // chmod sets the mode exactly, whereas a mode given at creation is cut by the umask: with
        // 022, 0775 would become 0755 and the group-writable case would test nothing.
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

    std::string dir_;
};

TEST_F(LinuxProcessTest, OnlyRegularFilesWithExecutePermissionMayBeStarted) {
    const std::string runnable = make_file("run", "#!/bin/sh\n", 0755);
    const std::string plain = make_file("plain", "#!/bin/sh\n", 0644);
    const std::string unreadable = make_file("unreadable", "#!/bin/sh\n", 0311);
    const std::string sub = dir_ + "/sub";
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0755), 0);  // opened without waiting for a writer
    const std::string link = dir_ + "/link";
    ASSERT_EQ(::symlink(runnable.c_str(), link.c_str()), 0);

    struct Case {
        std::string path;
        ProgramCondition expected;
        bool needs_user;  // root reads and executes whatever has an x bit
    };
    const Case cases[] = {
        {runnable, ProgramCondition::ok, false},
        {plain, ProgramCondition::refused, false},
        {unreadable, ProgramCondition::refused, true},
        {sub, ProgramCondition::refused, false},  // execute permission, but no program
        {fifo, ProgramCondition::refused, false},
        {link, ProgramCondition::refused, false},  // even to a file that would pass
        {dir_ + "/missing", ProgramCondition::missing, false},
        {dir_ + "/missing/run", ProgramCondition::missing, false},
        {runnable + "/run", ProgramCondition::missing, false},
    };
    LinuxProcess process(0, nullptr, nullptr);
    for (const Case& c : cases) {
        if (c.needs_user && ::geteuid() == 0) continue;
        EXPECT_EQ(process.open_program(c.path), c.expected) << c.path;
    }
    EXPECT_EQ(process.open_program(link), ProgramCondition::refused);
    EXPECT_EQ(process.refusal(),
              link + " is not started: it is a symbolic link (put the program itself there)");
}

// The menu program runs as the operator: one that someone else owns or may change is not
// started, and the reason is kept.
TEST_F(LinuxProcessTest, AMenuProgramSomeoneElseCouldHavePutThereIsNotStarted) {
    const std::string own = make_file("own", "#!/bin/sh\n", 0755);
    const std::string group_writable = make_file("group", "#!/bin/sh\n", 0775);
    const std::string other_writable = make_file("other", "#!/bin/sh\n", 0757);
    std::string theirs;
    if (::geteuid() == 0) {
        theirs = make_file("theirs", "#!/bin/sh\n", 0755);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, static_cast<gid_t>(-1)), 0);  // nobody
    }
    struct Case {
        std::string path;
        const char* refusal;  // empty: started
    };
    const Case cases[] = {
        {own, ""},
        {group_writable, "it may be changed by its group or others (mode 0775; chmod go-w)"},
        {other_writable, "it may be changed by its group or others (mode 0757; chmod go-w)"},
        {theirs, "it belongs to nobody, not to you or root"},
    };
    LinuxProcess process(0, nullptr, nullptr);
    for (const Case& c : cases) {
        if (c.path.empty()) continue;  // giving a file away needs root
        const bool starts = *c.refusal == '\0';
        EXPECT_EQ(process.open_program(c.path),
                  starts ? ProgramCondition::ok : ProgramCondition::refused)
            << c.path;
        EXPECT_EQ(process.refusal(), starts ? "" : c.path + " is not started: " + c.refusal);
    }
}

// Together with the endings tested above this gives the whole path of an error. ENOENT maps to
// other, for example, and hand_off ends that with the R6005 message and status 255.
TEST(ExecFailureFromErrno, MapsExecveErrorsOntoTheEndings) {
    struct Case {
        int error;
        ExecFailure expected;
    };
    const Case cases[] = {
        {ENOEXEC, ExecFailure::bad_format}, {ELIBBAD, ExecFailure::bad_format},
        {ELOOP, ExecFailure::bad_format},   {E2BIG, ExecFailure::bad_environment},
        {ENOMEM, ExecFailure::no_memory},   {EACCES, ExecFailure::other},
        {ENOENT, ExecFailure::other},       {ETXTBSY, ExecFailure::other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exec_failure_from_errno(c.error), c.expected) << std::strerror(c.error);
}

// A failing start returns, so these run in the test process itself.
TEST_F(LinuxProcessTest, ExecThatTheSystemRefusesReturnsItsReason) {
    const std::string garbage = make_file("garbage", "plain words, not a program\n", 0755);
    const std::string no_interpreter = make_file("orphan", "#!/nonexistent/interpreter\n", 0755);

    struct Case {
        std::string path;
        ExecFailure expected;
    };
    const Case cases[] = {
        {garbage, ExecFailure::bad_format},
        {no_interpreter, ExecFailure::other},
    };
    char arg0[] = "acctstmt";
    char* argv[] = {arg0, nullptr};
    char* envp[] = {nullptr};
    LinuxProcess process(1, argv, envp);
    EXPECT_EQ(process.exec(), ExecFailure::other);  // nothing opened to start
    for (const Case& c : cases) {
        ASSERT_EQ(process.open_program(c.path), ProgramCondition::ok) << c.path;
        EXPECT_EQ(process.exec(), c.expected) << c.path;
    }
}

// The empty last argument must survive as an argument of its own: of four entries three remain,
// the third being "".
TEST(LinuxProcess, KeepsTheArgumentTailWithoutTheProgramName) {
    char a0[] = "acctstmt", a1[] = "--one", a2[] = "two words", a3[] = "";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    LinuxProcess process(4, argv, nullptr);
    EXPECT_EQ(process.argument_tail(), (std::vector<std::string>{"--one", "two words", ""}));
}

// A successful start never returns, so it runs in a child, with the name given to another
// file between the check and the start: what starts is the file checked. The started script
// writes down who it is, how it was given itself, its arguments and one variable of its
// environment.
TEST_F(LinuxProcessTest, ExecStartsTheCheckedFileWithTheTailAndTheEnvironmentCopy) {
    const std::string report =
        "{ printf '%s\\n' \"$0\" \"$#\" \"$@\"; printf '%s\\n' \"$GREETING\"; } > out.txt\n";
    make_file("RUN.EXE", "#!/bin/sh\necho checked >who.txt\n" + report + "exit 7\n", 0755);
    make_file("OTHER", "#!/bin/sh\necho other >who.txt\n" + report + "exit 9\n", 0755);
    char a0[] = "acctstmt", a1[] = "first arg", a2[] = "-x";
    char* argv[] = {a0, a1, a2, nullptr};
    char e0[] = "GREETING=hello there", e1[] = "PATH=/usr/bin:/bin";
    char* envp[] = {e0, e1, nullptr};
    LinuxProcess process(3, argv, envp);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::chdir(dir_.c_str()) != 0) ::_exit(100);
        if (process.open_program("RUN.EXE") != ProgramCondition::ok) ::_exit(101);
        if (::rename("OTHER", "RUN.EXE") != 0) ::_exit(102);
        process.exec();
        ::_exit(103);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);

    const auto lines_of = [this](const char* name) {
        std::ifstream in(dir_ + "/" + name);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    EXPECT_EQ(lines_of("who.txt"), std::vector<std::string>{"checked"});
    const std::vector<std::string> lines = lines_of("out.txt");
    ASSERT_EQ(lines.size(), 5u);
    // The interpreter reads the open file, not the name.
    EXPECT_EQ(lines[0].rfind("/dev/fd/", 0), 0u) << lines[0];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              (std::vector<std::string>{"2", "first arg", "-x", "hello there"}));
}

// A program that is no script is started from its open file too, and keeps no descriptor of
// itself; its argv[0] is the path as given.
TEST_F(LinuxProcessTest, ExecStartsABinaryWithItsPathAsItsName) {
    const std::string copy = dir_ + "/SH.EXE";
    std::filesystem::copy_file("/bin/sh", copy);
    ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
    char a0[] = "acctstmt", a1[] = "-c",
         a2[] =
             "printf '%s\\n' \"$0\" >out.txt; for f in /proc/$$/fd/*; do readlink \"$f\"; done "
             ">>out.txt; true";
    char* argv[] = {a0, a1, a2, nullptr};
    char* envp[] = {nullptr};
    LinuxProcess process(3, argv, envp);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::chdir(dir_.c_str()) != 0) ::_exit(100);
        if (process.open_program("SH.EXE") != ProgramCondition::ok) ::_exit(101);
        process.exec();
        ::_exit(103);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(dir_ + "/out.txt");
    std::string name;
    std::getline(in, name);
    EXPECT_EQ(name, "./SH.EXE");
    int descriptors = 0;
    for (std::string target; std::getline(in, target); ++descriptors)
        EXPECT_EQ(target.find("SH.EXE"), std::string::npos) << "still open: " << target;
    EXPECT_GE(descriptors, 3);  // the standard ones at least: the listing was made
}

}  // namespace
}  // namespace acctstmt
