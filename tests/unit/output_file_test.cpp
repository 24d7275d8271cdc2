// Files put in place whole: the old file stays until the new one is complete, links are
// replaced and never written through, a replaced file keeps its mode, and no stand-in is left.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "system/output_file.hpp"

using namespace acctstmt;
namespace fs = std::filesystem;

namespace {

// Gives each test a fresh directory of its own under the system's temporary one, and removes it
// with its contents afterwards. The tests plant files, links or directories there, drive
// OutputFile, OutputDirectory or the free functions at them, then look at the result through plain
// streams, stat and a listing. Calls that can fail are checked by the text of why(), where an
// empty string means success. Checking the whole listing, not just the file asked for, is what
// catches leftovers under unexpected names.
class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the name has to be a writable string; dir_
        // takes it only once the directory exists.
        std::string name = (fs::temp_directory_path() / "output-file-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        dir_ = name;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // A file that can't be opened reads as an empty string, so comparing with non-empty bytes also
    // proves that the file is there.
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write(const std::string& p, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the next call looks at it.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // The names in the directory, hidden ones included.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        // Directory iteration has no set order; sorting lets the result be compared with a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(OutputFileTest, ReplacesOnlyWhenCommittedAndKeepsTheMode) {
    write(path("out.prn"), "old");
    ::chmod(path("out.prn").c_str(), 0600);
    OutputFile file;
    ASSERT_EQ(file.open(path("out.prn")).why(), "");
    ASSERT_EQ(file.write("new bytes").why(), "");
    // After the write but before the commit, a reader of the name must still get the old bytes.
    EXPECT_EQ(read(path("out.prn")), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.prn"}) << "no stand-in beside it";
    ASSERT_EQ(file.commit().why(), "");
    EXPECT_EQ(read(path("out.prn")), "new bytes");
    struct stat st {};
    ASSERT_EQ(::stat(path("out.prn").c_str(), &st), 0);
    // The mask drops the file-type bits of st_mode and leaves the permissions, to be compared with
    // the 0600 set before the replacement.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(entries(), std::vector<std::string>{"out.prn"});
}

TEST_F(OutputFileTest, AbandonedLeavesTheOldFileAndNothingElse) {
    write(path("out.prn"), "old");
    {
        OutputFile file;
        ASSERT_EQ(file.open(path("out.prn")).why(), "");
        // 3 << 20 is 3,145,728 bytes.
        ASSERT_EQ(file.write(std::string(3 << 20, 'x')).why(), "");  // past one block: on the disk
        file.abandon();
    }
    {
        OutputFile dropped;  // destroyed without a commit
        ASSERT_EQ(dropped.open(path("out.prn")).why(), "");
        ASSERT_EQ(dropped.write("y").why(), "");
    }
    EXPECT_EQ(read(path("out.prn")), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.prn"});
}

TEST_F(OutputFileTest, ALinkIsReplacedNotWrittenThrough) {
    write(path("elsewhere"), "precious");
    fs::create_symlink(path("elsewhere"), path("out.prn"));
    ASSERT_EQ(write_whole_file(path("out.prn"), "printout").why(), "");
    EXPECT_EQ(read(path("elsewhere")), "precious");
    EXPECT_FALSE(fs::is_symlink(path("out.prn")));
    EXPECT_EQ(read(path("out.prn")), "printout");

    // The same rule through OutputDirectory: put must replace a link that already holds the PDF's
    // name.
    OutputDirectory pdfs;
    ASSERT_EQ(pdfs.open(dir_.string(), Privacy{}).why(), "");
    fs::create_symlink(path("elsewhere"), path("1-SMITH-JOHN.pdf"));
    ASSERT_EQ(pdfs.put("1-SMITH-JOHN.pdf", "%PDF").why(), "");
    EXPECT_EQ(read(path("elsewhere")), "precious");
    EXPECT_FALSE(fs::is_symlink(path("1-SMITH-JOHN.pdf")));
    EXPECT_EQ(read(path("1-SMITH-JOHN.pdf")), "%PDF");
}

// PDFs written on several threads and put in place later, in order: nothing shows under a
// name before it is placed, one dropped unplaced leaves nothing behind, an old file of the name
// stays until then.
TEST_F(OutputFileTest, FilesWrittenAheadShowOnlyOncePlaced) {
    write(path("2.pdf"), "old");
    OutputDirectory pdfs;
    ASSERT_EQ(pdfs.open(dir_.string(), Privacy{}).why(), "");
    // Sized before the threads start, so the vector never reallocates and each thread fills only
    // its own slot, with no lock needed.
    std::vector<std::shared_ptr<OutputDirectory::Unplaced>> files(8);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < files.size(); ++k)
        threads.emplace_back([&, k] {
            auto written =
                pdfs.write_unplaced(std::to_string(k) + ".pdf", "%PDF " + std::to_string(k));
            // A failed write leaves the slot null; the main thread finds that after the joins.
            if (written) files[k] = written.value();
        });
    for (std::thread& t : threads) t.join();
    for (const auto& f : files) ASSERT_TRUE(f);
    EXPECT_EQ(read(path("2.pdf")), "old");
    EXPECT_FALSE(fs::exists(path("1.pdf")));
    // Places 0, 2, 4 and 6; files 1, 3, 5 and 7 stay unplaced, their last owners being the slots
    // cleared below.
    for (std::size_t k = 0; k < files.size(); k += 2)
        ASSERT_EQ(pdfs.place(*files[k], std::to_string(k) + ".pdf").why(), "");
    files.clear();  // the odd ones are dropped unplaced
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"0.pdf", "2.pdf", "4.pdf", "6.pdf"}));
    EXPECT_EQ(read(path("2.pdf")), "%PDF 2");
}

// What a kill leaves of a run's files before they take their names carries its mark: a
// continue removes those, and nothing else (another run's, another program's, the placed).
TEST_F(OutputFileTest, OnlyTheRunsOwnLeftoversAreRemoved) {
    for (const char* n : {".1-A-ANN.pdf.acctstmt-1.x1y2z3", ".2-B-ANN.pdf.acctstmt-1.abcdef",
                          ".1-A-ANN.pdf.acctstmt-2.abcdef", ".1-A-ANN.pdf.abcdef", "1-A-ANN.pdf",
                          ".acctstmt-1.abcdef", ".keep.acctstmt-1.abcdefg"})
        write(path(n), "x");
    OutputDirectory d;
    ASSERT_EQ(d.open_existing(dir_.string()).why(), "");
    d.set_mark("acctstmt-1");
    // Placed over an existing name, the file goes through a hidden name of the mark.
    ASSERT_EQ(d.put("1-A-ANN.pdf", "new").why(), "");
    EXPECT_EQ(read(path("1-A-ANN.pdf")), "new");
    const Result<std::size_t> removed = d.remove_marked("acctstmt-1");
    ASSERT_TRUE(removed) << removed.why();
    EXPECT_EQ(removed.value(), 2u);
    EXPECT_EQ(entries(), (std::vector<std::string>{
                             ".1-A-ANN.pdf.abcdef", ".1-A-ANN.pdf.acctstmt-2.abcdef",
                             ".acctstmt-1.abcdef", ".keep.acctstmt-1.abcdefg", "1-A-ANN.pdf"}));
}

TEST_F(OutputFileTest, RefusesWhatCannotHoldAFileWithTheSystemsReason) {
    write(path("plain"), "x");
    // One object serves all three attempts, so a refused open must leave it fit to be opened
    // again.
    OutputFile file;
    EXPECT_EQ(file.open(dir_.string()).why(), "Is a directory");
    EXPECT_EQ(file.open(path("missing/out.prn")).why(), "No such file or directory");
    EXPECT_EQ(file.open("/dev/null").why(), "not a regular file");

    OutputDirectory pdfs;
    // Here a parent in the path is a regular file, so the directory can't be made beneath it.
    EXPECT_EQ(pdfs.open(path("plain/pdfs"), Privacy{}).why(), "Not a directory");
}

// A directory for statements is made whole, each level as private as the data (the group's
// bits only as the data file has them), and one open to others is refused.
TEST_F(OutputFileTest, AStatementsDirectoryIsAsPrivateAsTheData) {
    // The umask belongs to the whole process. Fixing it at 022 makes the modes below independent
    // of the caller's setting, and the old value is put back after the files are made.
    const mode_t mask = ::umask(022);
    OutputDirectory pdfs;
    EXPECT_EQ(pdfs.open(path("no/such/pdfs"), Privacy{0640, -1}).why(), "");
    ASSERT_EQ(pdfs.put("1.pdf", "%PDF").why(), "");
    ::umask(mask);
    struct stat st {};
    for (const char* made : {"no", "no/such", "no/such/pdfs"}) {
        ASSERT_EQ(::stat(path(made).c_str(), &st), 0);
        // 0640 gives the group read but not write, so a directory gets read and search for it:
        // 0750. Others get nothing, though a umask of 022 alone would have let them in.
        EXPECT_EQ(st.st_mode & 07777, 0750u) << made;
    }
    ASSERT_EQ(::stat(path("no/such/pdfs/1.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::mkdir(path("open").c_str(), 0700), 0);
    // mkdir's mode is cut by the umask but chmod's is not, so this second call gives exactly 0777.
    ASSERT_EQ(::chmod(path("open").c_str(), 0777), 0);
    OutputDirectory open;
    EXPECT_EQ(open.open(path("open"), Privacy{}).why(),
              "others may read or write it (mode 0777): statements are customers' finances "
              "(chmod o-rwx, or another directory)");
}

// Directories made for the data's group are set-group-ID: what any operator makes in them
// later has that group.
TEST_F(OutputFileTest, ADirectoryMadeForTheDatasGroupKeepsItForWhatIsMadeInIt) {
    const auto group = static_cast<long>(::getegid());
    OutputDirectory pdfs;
    ASSERT_EQ(pdfs.open(path("pdfs"), Privacy{0660, group}).why(), "");
    struct stat st {};
    ASSERT_EQ(::stat(path("pdfs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02770u);
    OutputDirectory own;
    ASSERT_EQ(own.open(path("own"), Privacy{0600, -1}).why(), "");
    ASSERT_EQ(::stat(path("own").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// One operator replacing another's file in a directory that is not set-group-ID: the owner
// cannot be kept, the group can (the file's, else the data's), and only where neither can
// the group's bits go. Run as an operator of the shop's group only (a child made so by root).
TEST_F(OutputFileTest, AnotherOperatorsReplacementKeepsTheShopsGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to be another operator";
    const uid_t operator_uid = 64011;
    const gid_t own_group = 64011;
    const gid_t shop = 64012;
    const gid_t outsiders = 64013;
    ASSERT_EQ(::chown(dir_.c_str(), 0, shop), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0770), 0);
    struct Case {
        const char* name;
        gid_t old_group;  // of the file replaced; 0: none there
        long data_group;  // the privacy's
        gid_t group;      // what the new file has
        unsigned mode;
    };
    const Case cases[] = {
        {"the replaced file's group", shop, -1, shop, 0660},
        {"the data's, the replaced file's not being the operator's", outsiders, shop, shop, 0660},
        {"none to give: the group's bits go", outsiders, -1, own_group, 0600},
        {"made anew: the data's", 0, shop, shop, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("out.pdf");
        ::unlink(file.c_str());
        if (c.old_group != 0) {
            write(file, "old");
            ASSERT_EQ(::chown(file.c_str(), 64099, c.old_group), 0);
            ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const gid_t groups[] = {shop};
            if (::setgroups(1, groups) != 0 || ::setgid(own_group) != 0 ||
                ::setuid(operator_uid) != 0)
                ::_exit(2);
            ::_exit(write_whole_file(file, "new", Privacy{0640, c.data_group}) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(read(file), "new");
        EXPECT_EQ(st.st_uid, operator_uid);
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

// A file-size limit stands in for a full disk: the write fails, and says so.
TEST_F(OutputFileTest, AWriteErrorIsReportedAndTheOldFileStays) {
    write(path("out.prn"), "old");
    // By default SIGXFSZ kills the process; ignored, it lets the write past the limit fail with an
    // error that can be reported.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, so the saved one can be restored without privileges. Each
    // 10,000-byte write below passes 4096 and must fail.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Results are kept as strings and checked only after the limit and signal handler are
    // restored, so a failed check can't return with them still changed, nor the test's own output
    // hit the limit.
    const std::string error = write_whole_file(path("out.prn"), std::string(10000, 'x')).why();
    OutputDirectory pdfs;
    const std::string opened = pdfs.open(dir_.string(), Privacy{}).why();
    const std::string put = pdfs.put("1.pdf", std::string(10000, 'x')).why();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(opened, "");
    EXPECT_EQ(put, "File too large");
    EXPECT_EQ(read(path("out.prn")), "old");
    // The failed put must leave neither 1.pdf nor a partial file under another name.
    EXPECT_EQ(entries(), std::vector<std::string>{"out.prn"});
}

TEST_F(OutputFileTest, SameFileSeesThroughLinks) {
    write(path("master.DAT"), "data");
    fs::create_symlink(path("master.DAT"), path("soft"));
    fs::create_hard_link(path("master.DAT"), path("hard"));
    EXPECT_TRUE(same_file(path("soft"), path("master.DAT")));
    EXPECT_TRUE(same_file(path("hard"), path("master.DAT")));
    // Nothing exists at "other": a missing file counts as different, not as an error.
    EXPECT_FALSE(same_file(path("other"), path("master.DAT")));
}

}  // namespace
