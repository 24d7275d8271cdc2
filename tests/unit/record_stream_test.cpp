// A record file read in blocks, as the month-end run and the data tool read the data files.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "data/record_pieces.hpp"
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

// `count` records of 133 bytes, each its own (no record is zeros).
std::string numbered_records(int count) {
    std::string bytes;
    for (int n = 1; n <= count; ++n) {
        std::string record = "RECORD" + std::to_string(n);
        record.resize(133, static_cast<char>('A' + n % 26));
        bytes += record;
    }
    return bytes;
}

// The file as if written an hour ago: a rewrite now changes its time, whatever the grain of
// the system's clock.
void written_earlier(const sim::SimFiles& files, const std::string& name) {
    std::filesystem::last_write_time(
        files.path(name), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

// What `read` throws: the record DataChanged names; none when it throws nothing.
std::optional<std::uint32_t> changed_at(const std::function<void()>& read) {
    try {
        read();
    } catch (const DataChanged& changed) {
        return changed.record();
    }
    return std::nullopt;
}

// Every way of reading a file cut short since it was opened says so at the first record it
// no longer holds whole: never a record of zeros, never a walk that looks whole.
TEST(RecordStream, EveryReadOfAFileCutShortSaysItChanged) {
    sim::SimFiles files;
    const std::string bytes = numbered_records(3000);
    files.write_file("names.dat", bytes);
    RecordStream stream(files, 133);
    ASSERT_EQ(stream.open("names.dat"), FileCondition::ok);
    files.write_file("names.dat", bytes.substr(0, 133 * 1000 + 60));  // the same file, cut
    std::vector<std::uint8_t> block(133 * 2048);
    const struct {
        const char* name;
        std::function<void()> read;
    } cases[] = {
        {"the next record", [&] { (void)stream.next(); }},
        {"a block of records", [&] { (void)stream.read_records(1, block); }},
        {"a block from the one cut on", [&] { (void)stream.read_records(1001, block); }},
        {"the pieces on every core",
         [&] {
             work_on_pieces<int>(
                 stream, 256, [](std::uint32_t, std::span<const std::uint8_t>) { return 0; },
                 [](int&) { return true; });
         }},
        {"bytes", [&] { (void)stream.read_bytes(133, block); }},
        {"the whole file", [&] { (void)stream.whole(); }},
    };
    for (const auto& c : cases) {
        stream.rewind();
        EXPECT_EQ(changed_at(c.read), 1001u) << c.name;
    }
    // What the file still holds whole reads as it was; a record asked on its own is said.
    EXPECT_EQ(stream.read_records(201, {block.data(), 133 * 800}), 800u);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 133), bytes.substr(133 * 200, 133));
    std::vector<std::uint8_t> record(133);
    EXPECT_TRUE(stream.read(1000, record));
    EXPECT_FALSE(stream.read(1001, record));
    EXPECT_FALSE(stream.read_ahead(1001, record));

    try {
        (void)stream.next();
        ADD_FAILURE() << "no change said";
    } catch (const DataChanged& changed) {
        EXPECT_EQ(changed.file(), "names.dat");
        EXPECT_STREQ(changed.what(),
                     "names.dat changed while it was read: record 1001 no longer holds all the "
                     "bytes it held when it was opened");
    }
}

// The pieces read on every core, the file cut under them: the pieces before the cut are
// handed on in order and whole, the one it cut says so, and nothing after it is handed on.
TEST(RecordStream, APieceCutWhileTheCoresReadSaysItChanged) {
    sim::SimFiles files;
    const std::string bytes = numbered_records(10000);
    files.write_file("names.dat", bytes);
    RecordStream stream(files, 133);
    ASSERT_EQ(stream.open("names.dat"), FileCondition::ok);
    // The first read of the ninth piece (records 4097-4608) finds the file cut at 4200.
    bool cut = false;
    files.on_read([&](std::string_view, std::uint64_t offset) {
        if (cut || offset < std::uint64_t{4096} * 133) return;
        std::filesystem::resize_file(files.path("names.dat"), std::uintmax_t{4200} * 133);
        cut = true;
    });
    std::string handed;
    const auto changed = changed_at([&] {
        work_on_pieces<std::string>(
            stream, 512,
            [](std::uint32_t, std::span<const std::uint8_t> records) {
                return std::string(records.begin(), records.end());
            },
            [&](std::string& piece) {
                handed += piece;
                return true;
            });
    });
    EXPECT_EQ(changed, 4201u);
    EXPECT_TRUE(handed == bytes.substr(0, std::size_t{4096} * 133)) << handed.size();
}

// A file rewritten in place, even with the very same bytes (`cat copy > file`), is not the
// file that was opened: said once the reads are done, as a read inside the moment it was
// empty says it at once. One query at the open and one at the end: none per record or block.
TEST(RecordStream, AFileRewrittenInPlaceIsSaidChanged) {
    const std::string bytes = numbered_records(20000);
    const auto walk = [](RecordStream& stream) {
        stream.rewind();
        for (auto r = stream.next(); !r.empty(); r = stream.next()) {
        }
    };
    const auto empty_for_a_moment = [](sim::SimFiles& files) {
        files.on_read([&files, times = 0](std::string_view, std::uint64_t) mutable {
            ++times;
            if (times == 2) std::filesystem::resize_file(files.path("names.dat"), 0);
        });
    };
    const struct {
        const char* name;
        std::function<void(sim::SimFiles&, const std::string&)> change;
        std::optional<std::uint32_t> at_read;  // the record a read says; none: it reads whole
        bool changed;                          // the end says it changed
    } cases[] = {
        {"untouched", [](sim::SimFiles&, const std::string&) {}, std::nullopt, false},
        {"the same bytes written again",
         [](sim::SimFiles& f, const std::string& b) { f.write_file("names.dat", b); }, std::nullopt,
         true},
        {"a record added",
         [](sim::SimFiles& f, const std::string& b) {
             f.write_file("names.dat", b + b.substr(0, 133));
         },
         std::nullopt, true},
        // The second block (records 7885 on) is read while the file is empty.
        {"read while it was empty",
         [&](sim::SimFiles& f, const std::string&) { empty_for_a_moment(f); }, 7885u, true},
    };
    for (const auto& c : cases) {
        sim::SimFiles files;
        files.write_file("names.dat", bytes);
        written_earlier(files, "names.dat");
        RecordStream stream(files, 133);
        ASSERT_EQ(stream.open("names.dat"), FileCondition::ok);
        c.change(files, bytes);
        EXPECT_EQ(changed_at([&] { walk(stream); }), c.at_read) << c.name;
        EXPECT_EQ(changed_at([&] { stream.verify_unchanged(); }),
                  c.changed ? std::optional<std::uint32_t>(0) : std::nullopt)
            << c.name;
        EXPECT_EQ(files.counts().stamp, 2) << c.name;
    }

    // A walk on every core says it at its end, after the last piece.
    sim::SimFiles files;
    files.write_file("names.dat", bytes);
    written_earlier(files, "names.dat");
    RecordStream stream(files, 133);
    ASSERT_EQ(stream.open("names.dat"), FileCondition::ok);
    files.write_file("names.dat", bytes);
    std::uint32_t records = 0;
    EXPECT_EQ(changed_at([&] {
                  work_on_pieces<std::uint32_t>(
                      stream, 1024,
                      [](std::uint32_t, std::span<const std::uint8_t> r) {
                          return static_cast<std::uint32_t>(r.size() / 133);
                      },
                      [&](std::uint32_t& n) {
                          records += n;
                          return true;
                      });
              }),
              0u);
    EXPECT_EQ(records, 20000u);
    EXPECT_EQ(files.counts().read, 20);
    EXPECT_EQ(files.counts().stamp, 2);
    try {
        stream.verify_unchanged();
        ADD_FAILURE() << "no change said";
    } catch (const DataChanged& changed) {
        EXPECT_STREQ(changed.what(),
                     "names.dat changed while it was read: its length or times are no longer "
                     "what they were when it was opened");
    }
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
