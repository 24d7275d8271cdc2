// A record file read in blocks, as the month-end run and the data tool read the data files.

#include <gtest/gtest.h>

#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "data/record_stream.hpp"
#include "sim/sim_files.hpp"

using namespace acctstmt;

namespace {

TEST(RecordStream, RecordsUpToTheCountTheLastZeroFilled) {
    sim::SimFiles files;
    files.write_file("master.DAT", std::string(132, 'a') + std::string(132, 'b') + "cc");
    RecordStream stream(files, 132);
    ASSERT_EQ(stream.open("master.DAT"), FileCondition::ok);
    EXPECT_EQ(stream.records(), 2u);  // 266 / 132 = 2.015...
    EXPECT_EQ(stream.trailing_bytes(), 2u);
    std::vector<std::string> got;
    for (auto r = stream.next(); !r.empty(); r = stream.next())
        got.emplace_back(reinterpret_cast<const char*>(r.data()), r.size());
    EXPECT_EQ(got, (std::vector<std::string>{std::string(132, 'a'), std::string(132, 'b')}));
    stream.rewind();
    EXPECT_EQ(stream.next()[0], 'a');
    EXPECT_EQ(stream.number(), 1u);

    // 131072 whole records and a piece of 132 bytes: the count rounds up to 131073, and the
    // piece is read as the last record, zero-filled, as the console program reads it.
    sim::SimFiles big;
    big.make_sparse("names.dat", 131072ull * 133 + 132);
    {
        std::fstream out(big.path("names.dat"), std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(131072ull * 133));
        out << std::string(132, 'z');
    }
    RecordStream names(big, 133);
    ASSERT_EQ(names.open("NAMES.DAT"), FileCondition::ok);  // the letter case does not matter
    EXPECT_EQ(names.records(), 131073u);
    std::span<const std::uint8_t> last;
    for (auto r = names.next(); !r.empty(); r = names.next()) last = r;
    ASSERT_EQ(last.size(), 133u);
    EXPECT_EQ(last[131], 'z');
    EXPECT_EQ(last[132], 0);
    // Read as a block of records (as the month-end's walk reads them on several threads): the
    // same bytes, and no more records than the count.
    std::vector<std::uint8_t> block(133 * 4, 0xFF);
    ASSERT_EQ(names.read_records(131071, block), 3u);
    EXPECT_EQ(block[2 * 133 + 131], 'z');
    EXPECT_EQ(block[2 * 133 + 132], 0);
    EXPECT_EQ(block[3 * 133], 0xFF) << "past the count, untouched";
    EXPECT_EQ(names.read_records(131074, block), 0u);

    sim::SimFiles none;
    RecordStream missing(none, 132);
    EXPECT_EQ(missing.open("master.DAT"), FileCondition::missing);
    EXPECT_FALSE(none.exists("master.DAT")) << "never created";
}

// Records asked in rising order from blocks read ahead: each as read() gives it, and a record the
// file no longer holds (cut short since it was opened) is said.
TEST(RecordStream, ReadAheadGivesWhatReadGives) {
    sim::SimFiles files;
    std::string bytes;
    for (int n = 0; n < 1200; ++n) bytes += std::string(133, static_cast<char>('A' + n % 26));
    files.write_file("names.dat", bytes);
    RecordStream stream(files, 133);
    ASSERT_EQ(stream.open("names.dat"), FileCondition::ok);
    ASSERT_EQ(stream.records(), 1200u);
    std::vector<std::uint8_t> ahead(133);
    std::vector<std::uint8_t> alone(133);
    for (std::uint32_t n = 1; n <= 1200; n += (n % 7) + 1) {
        ASSERT_TRUE(stream.read_ahead(n, ahead)) << n;
        ASSERT_TRUE(stream.read(n, alone)) << n;
        ASSERT_EQ(ahead, alone) << n;
    }

    files.write_file("names.dat", bytes.substr(0, 133 * 1000));
    RecordStream again(files, 133);
    ASSERT_EQ(again.open("names.dat"), FileCondition::ok);
    files.write_file("names.dat", bytes.substr(0, 133 * 600));
    EXPECT_TRUE(again.read_ahead(600, ahead));
    EXPECT_FALSE(again.read_ahead(601, ahead));
    EXPECT_FALSE(again.read_ahead(1000, ahead));
}

// Only a regular file is data: the message names the path and says why.
TEST(RecordStream, RefusesWhatIsNoFileAndSaysWhy) {
    sim::SimFiles files;
    files.make_directory("master.DAT");
    RecordStream stream(files, 132);
    std::ostringstream err;
    EXPECT_FALSE(stream.open_or_say("master.DAT", "prog", err));
    EXPECT_EQ(err.str(), "prog: " + files.path("master.DAT") + ": Is a directory\n");
    RecordStream missing(files, 133);
    EXPECT_EQ(missing.open_or_why("names.dat").why(),
              files.path("names.dat") + ": No such file or directory");
}

}  // namespace
