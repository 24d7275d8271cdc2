// The logs the month-end run appends to: each line is in the file the moment it is written,
// flushed or not, so a killed process loses none; a line a stop cut off is taken off before the
// next is written, and nothing else is.

#include "system/log_file.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace acctstmt;
namespace fs = std::filesystem;

namespace {

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "log-file-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        dir_ = name;
        path_ = (dir_ / "journal").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The file as another process reads it.
    std::string on_disk() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void write(const std::string& bytes) const { std::ofstream(path_, std::ios::binary) << bytes; }

    fs::path dir_;
    std::string path_;
};

TEST_F(LogFileTest, ALineIsInTheFileAsSoonAsItIsWritten) {
    LogFile log("busy");
    ASSERT_TRUE(log.open(path_)) << "made";
    for (int i = 0; i < 1000; ++i) {
        const std::string line = "line " + std::to_string(i) + '\n';
        ASSERT_TRUE(log.append_lazily(line));
        // Not waiting in the process for a later flush: a kill now would keep it.
        ASSERT_NE(on_disk().rfind(line), std::string::npos) << i;
    }
    ASSERT_TRUE(log.append("flushed\n"));
    EXPECT_EQ(on_disk().substr(on_disk().size() - 8), "flushed\n");
}

// The cut-off tail goes, at any length (one longer than a block among them); a whole log, or
// an empty one, is left as it is.
TEST_F(LogFileTest, ACutOffLastLineIsTakenOffAndNothingElse) {
    const std::string whole = "# heading\nfirst\tline\nsecond\tline\n";
    struct Case {
        std::string text;
        std::string kept;
        std::string cut;
    };
    const std::string long_cut(10000, 'x');
    for (const Case& c :
         {Case{whole, whole, ""}, Case{"", "", ""}, Case{whole + "third\tli", whole, "third\tli"},
          Case{whole + long_cut, whole, long_cut}, Case{"no line end", "", "no line end"},
          Case{long_cut, "", long_cut}}) {
        write(c.text);
        LogFile log("busy");
        Result<std::uint64_t> size = log.open_unread(path_);
        ASSERT_TRUE(size) << size.why();
        const Result<std::string> cut = log.drop_cut_line(size.value());
        ASSERT_TRUE(cut) << cut.why();
        EXPECT_EQ(cut.value(), c.cut);
        EXPECT_EQ(size.value(), c.kept.size());
        EXPECT_EQ(on_disk(), c.kept);
        // The next line begins a line of its own.
        ASSERT_TRUE(log.append("next\n"));
        EXPECT_EQ(on_disk(), c.kept + "next\n");
    }
}

}  // namespace
