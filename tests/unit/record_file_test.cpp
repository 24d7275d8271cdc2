/*
 * Checks how RecordFile opens, counts, reads and closes a file of fixed-length records, and how
 * LinuxFiles resolves names and sorts errno values. Apart from the errno table, the tests work on
 * SimFiles of their own, which hold the files, can be told to refuse a given call, and keep counts
 * and a log of the opens. A failure starts as a FileCondition in the file layer, leaves RecordFile
 * as an ErrorNumber inside a RuntimeFailure, and failure_number turns that into a value to
 * compare. Files and injected refusals have to be in place before the call they are meant to
 * affect.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "data/record_file.hpp"
#include "data/record_layout.hpp"
#include "data/text_value.hpp"
#include "sim/sim_files.hpp"
#include "system/linux_files.hpp"

using namespace acctstmt;
using acctstmt::sim::SimFiles;

namespace {

// Record length of the names.dat tests. 133 is 5 * 26 + 3, so in pattern() text each record starts
// three letters after the one before: record 1 with 'A', record 2 with 'D'. A read from a
// neighbouring record therefore shows.
constexpr int L = 133;

// Runs f and hands back the number of the RuntimeFailure it throws. Another type of exception is
// not caught here and fails the test by escaping, so a comparison cannot mistake it for an
// expected number.
template <class F>
ErrorNumber failure_number(F&& f) {
    try {
        f();
    } catch (const RuntimeFailure& failure) {
        return failure.number();
    }
    return ErrorNumber{};  // none
}

// Copies the buffer with its explicit size, so zero bytes are kept and count in comparisons. Being
// a copy, the text does not change with a later read, unlike the views in
// FieldsAreViewsOfTheBuffer.
std::string record_text(const RecordFile& file) {
    return {reinterpret_cast<const char*>(file.buffer().data()), file.buffer().size()};
}

// `count` bytes: 'A', 'B', ... repeating, so that every offset is recognisable.
std::string pattern(std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s.push_back(static_cast<char>('A' + i % 26));
    return s;
}

// ---------------------------------------------------------------------------------------
// Counts and reads.

struct CountCase {
    std::size_t bytes;
    int whole_records_read;  // by a loop over 1 .. count with a real counter
};

// The count is length / L as a real, fraction included, and a loop bounded by it stops by
// comparison. For 300 bytes the count is about 2.26, so n = 1 and 2 pass and 3 does not; for 132
// bytes it is about 0.99 and the loop never runs. A piece at the end is thus left out of these
// loops.
TEST(RecordFile, CountIsTheRoundedQuotientAndALoopReadsTheWholeRecords) {
    const CountCase cases[] = {{0, 0}, {132, 0}, {133, 1}, {266, 2}, {300, 2}};
    for (const auto& c : cases) {
        SimFiles files;
        files.write_file("names.dat", pattern(c.bytes));
        RecordFile file(files);
        file.open("names.dat", L);
        EXPECT_EQ(file.file_length(), c.bytes);
        const Number count = file.record_count();
        // The quotient is formed in double and rounded to float once at the end. Dividing in float
        // could round twice, as a long file length may itself not fit a float exactly.
        EXPECT_EQ(count, static_cast<float>(static_cast<double>(c.bytes) / L)) << c.bytes;
        // Taken after open and record_count, so the difference below counts just the reads made by
        // the loop.
        const int reads_before = files.counts().read;
        int records = 0;
        for (Number n = 1; n <= count; n = n + 1) {
            file.read_record(n);
            ++records;
        }
        EXPECT_EQ(records, c.whole_records_read) << c.bytes;
        EXPECT_EQ(files.counts().read - reads_before, c.whole_records_read) << c.bytes;
    }
}

TEST(RecordFile, CountOf300BytesKeepsItsFraction) {
    SimFiles files;
    files.write_file("names.dat", pattern(300));
    RecordFile file(files);
    file.open("names.dat", L);
    const Number count = file.record_count();
    // 300 / 133 is 2.2556, so a count cut to 2 or rounded to 3 falls outside these two bounds.
    EXPECT_GT(count, 2.25f);
    EXPECT_LT(count, 2.26f);
}

TEST(RecordFile, ReadsArePiecesOfTheFileZeroFilledPastTheEnd) {
    SimFiles files;
    const std::string data = pattern(300);
    files.write_file("names.dat", data);
    RecordFile file(files);
    file.open("names.dat", L);
    // Opening already sizes the buffer to one record of zero bytes, so fields can be looked at
    // before the first read.
    EXPECT_EQ(record_text(file), std::string(L, '\0'));  // before any read

    struct ReadCase {
        std::int32_t n;
        std::string expected;
    };
    // The order matters as much as the numbers. Record 2 before record 1 shows that reads do not
    // depend on the last position. Record 3 starts at byte 266 and finds 34 bytes, leaving 99 to
    // be zero-filled. Record 4 would start at 399, past the end, and comes right after a partly
    // filled record, so any letters left in the buffer would show. Record 3 again shows that
    // reading past the end does no lasting harm.
    const ReadCase cases[] = {
        {2, data.substr(133, 133)},
        {1, data.substr(0, 133)},
        {3, data.substr(266, 34) + std::string(99, '\0')},
        {4, std::string(133, '\0')},
        {1000, std::string(133, '\0')},
        {3, data.substr(266, 34) + std::string(99, '\0')},
    };
    for (const auto& c : cases) {
        const int before = files.counts().read;
        file.read_record(c.n);
        // Holds past the end too: records 4 and 1000 still cost one read, and neither raises a
        // failure.
        EXPECT_EQ(files.counts().read - before, 1) << "one read per record";
        EXPECT_EQ(record_text(file), c.expected) << "record " << c.n;
    }
}

// A long file where rounding to float adds a record. The length is 131072 * 133 + 132 = 17432708
// bytes, and the quotient falls short of 131073 by 1/133, about 0.0075. Floats of this size are
// 1/64 apart, so anything within 0.0078 of 131073 becomes 131073, and a loop up to the count does
// reach the incomplete last record.
TEST(RecordFile, SparseFileWhoseCountReachesTheNextWholeNumber) {
    SimFiles files;
    const std::uint64_t whole = 131072;
    const std::uint64_t length = whole * L + 132;
    files.make_sparse("names.dat", length);
    {
        // Opened for both input and output because output alone would truncate the file and lose
        // its length. The enclosing block closes the stream, so the bytes are flushed before
        // RecordFile opens the file.
        std::fstream out(files.path("names.dat"), std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(whole * L));
        out << std::string(132, 'x');
    }
    RecordFile file(files);
    file.open("names.dat", L);
    EXPECT_EQ(file.file_length(), length);
    EXPECT_EQ(file.record_count(), 131073.0f);
    // Starts at byte 17432576 and finds 132 bytes, so one zero byte completes the record.
    file.read_record(std::int32_t{131073});
    EXPECT_EQ(record_text(file), std::string(132, 'x') + '\0');
    // This record lies wholly in the unwritten part, which reads as zeros. It also shows that the
    // 'x' bytes of the read before are gone.
    file.read_record(std::int32_t{131072});
    EXPECT_EQ(record_text(file), std::string(L, '\0'));
}

TEST(RecordFile, RecordNumberBelowOneIsBad) {
    SimFiles files;
    files.write_file("names.dat", pattern(266));
    RecordFile file(files);
    file.open("names.dat", L);
    // The minimum value is here because n - 1 does not fit in 32 bits for it; it has to be refused
    // like 0 and -1, not wrap round to a large record number.
    for (std::int32_t n : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        EXPECT_EQ(failure_number([&] { file.read_record(n); }), ErrorNumber::bad_record_number)
            << n;
    }
    // The refusal comes before the file is touched.
    EXPECT_EQ(files.counts().read, 0);
}

TEST(RecordFile, RealCounterIsRoundedToNearestEven) {
    SimFiles files;
    const std::string data = pattern(4 * L);
    files.write_file("names.dat", data);
    RecordFile file(files);
    file.open("names.dat", L);
    struct Case {
        Number n;
        int record;  // 0: "Bad record number"
    };
    // Halves go to the even neighbour: 1.5 and 2.5 both give record 2, and 3.5 gives 4. The check
    // for a number below one is made on the rounded value, so 0.5 becomes 0 and is refused,
    // whereas rounding halves up would have read record 1.
    const Case cases[] = {{1.0f, 1}, {1.4f, 1}, {1.5f, 2}, {2.5f, 2}, {2.6f, 3},
                          {3.5f, 4}, {0.5f, 0}, {0.4f, 0}, {-3.0f, 0}};
    for (const auto& c : cases) {
        if (c.record == 0) {
            EXPECT_EQ(failure_number([&] { file.read_record(c.n); }),
                      ErrorNumber::bad_record_number)
                << c.n;
            continue;
        }
        file.read_record(c.n);
        EXPECT_EQ(record_text(file), data.substr(static_cast<std::size_t>(c.record - 1) * L, L))
            << c.n;
    }
    // 3e9 is above 2147483647, the largest 32-bit record number, and a NaN has no whole number at
    // all. Both fail in the conversion, with overflow instead of the bad record number that a
    // converted value below one gets.
    EXPECT_EQ(failure_number([&] { file.read_record(3e9f); }), ErrorNumber::overflow);
    EXPECT_EQ(failure_number([&] { file.read_record(std::nanf("")); }), ErrorNumber::overflow);
}

TEST(RecordFile, FieldsAreViewsOfTheBuffer) {
    SimFiles files;
    // Both records add up to 5 + 13 + 4 + 111 = 133 bytes. Their fillers differ, so bytes kept
    // from the other record would be noticed.
    const std::string rec1 = "SMITH" + std::string(13, ' ') + "JOHN" + std::string(111, '.');
    const std::string rec2 = "JONES" + std::string(13, ' ') + "MARY" + std::string(111, ',');
    files.write_file("names.dat", rec1 + rec2);
    RecordFile file(files);
    file.open("names.dat", L);
    // Asks for the buffer on each call but copies nothing: the result points into the record
    // buffer. Such a view stays usable across reads because read_record refills the same storage.
    const auto field = [&file](std::size_t offset, std::size_t width) {
        return field_text(file.buffer(), {offset, width});
    };
    const std::string_view last = field(0, 18);
    EXPECT_EQ(last, std::string(18, '\0'));
    // A field of zero bytes counts as the number 0, not as a failure, which matters for fields
    // looked at before a read or past the end.
    EXPECT_EQ(text_value(field(18, 18)), 0.0);
    file.read_record(std::int32_t{1});
    EXPECT_EQ(last, "SMITH" + std::string(13, ' '));  // the view taken earlier shows it
    EXPECT_EQ(field(18, 18), "JOHN" + std::string(14, '.'));
    file.read_record(std::int32_t{2});
    EXPECT_EQ(last, "JONES" + std::string(13, ' '));
    // Record 5 would start at byte 532 of a 266-byte file, so the name read before is replaced by
    // zeros.
    file.read_record(std::int32_t{5});
    EXPECT_EQ(field(18, 18), std::string(18, '\0'));
}

TEST(RecordFile, RecordLengthMustBeSane) {
    SimFiles files;
    RecordFile file(files);
    // A bad length is reported as std::invalid_argument, outside the numbered failures, so
    // failure_number is of no use here.
    EXPECT_THROW(file.open("names.dat", 0), std::invalid_argument);
    EXPECT_THROW(file.open("names.dat", 40000), std::invalid_argument);
}

TEST(RecordFile, CloseOfAFileNotOpenDoesNothing) {
    SimFiles files;
    RecordFile file(files);
    file.close();
    file.close();
    // Counted in the file layer: closing without an open file must not reach it. The same holds
    // for the second close further down, where the count stays at 1.
    EXPECT_EQ(files.counts().close, 0);
    file.open("names.dat", L);
    file.close();
    file.close();
    EXPECT_EQ(files.counts().close, 1);
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(files.handles_open(), 0);
}

// ---------------------------------------------------------------------------------------
// Opening: names, creation, fallback, failures.

TEST(RecordFile, MissingFileIsCreatedEmptyUnderItsOwnName) {
    SimFiles files;
    RecordFile file(files);
    file.open("names.dat", L);
    EXPECT_TRUE(file.is_open());
    EXPECT_EQ(file.name(), "names.dat");
    EXPECT_EQ(files.entries(), std::vector<std::string>{"names.dat"});
    EXPECT_EQ(files.read_file("names.dat"), "");
    EXPECT_EQ(file.record_count(), 0.0f);
    // ASSERT, because the lines below index the log and must not run on a shorter one. The file is
    // not used straight from the create: it is opened again, and this time read-write is granted.
    ASSERT_EQ(files.open_log().size(), 2u);  // missing, then opened after the create
    EXPECT_EQ(files.open_log()[0].result, FileCondition::missing);
    EXPECT_EQ(files.open_log()[1].access, FileAccess::read_write);
    EXPECT_EQ(files.open_log()[1].result, FileCondition::ok);
    EXPECT_EQ(files.counts().create, 1);
}

TEST(RecordFile, NameDifferingOnlyInCaseIsUsed) {
    SimFiles files;
    files.write_file("NAMES.DAT", pattern(L));
    files.write_file("master.dat", pattern(2));
    RecordFile file(files);
    // The name is resolved before the open, so the existing file is taken and no second one
    // appears beside it. name() then gives the spelling on disk, not the one asked for.
    file.open("names.dat", L);
    EXPECT_EQ(file.name(), "NAMES.DAT");
    EXPECT_EQ(file.record_count(), 1.0f);
    file.read_record(std::int32_t{1});
    EXPECT_EQ(record_text(file), pattern(L));
    EXPECT_EQ(files.entries(), (std::vector<std::string>{"NAMES.DAT", "master.dat"}));
    EXPECT_EQ(files.counts().create, 0);
}

TEST(LinuxFiles, ResolveName) {
    struct Case {
        std::vector<std::string> present;
        std::string asked;
        std::string resolved;
    };
    // An exact match wins, then a match that differs in case alone, and among several of those the
    // first in byte order: "NAMES.DAT" comes before "Names.Dat" because 'A' sorts before 'a'.
    // Names that merely contain the one asked for do not match. Without a match the asked name
    // comes back unchanged, which is the name a new file is then created under.
    const Case cases[] = {
        {{"names.dat"}, "names.dat", "names.dat"},
        {{"NAMES.DAT"}, "names.dat", "NAMES.DAT"},
        {{"Names.Dat", "NAMES.DAT"}, "names.dat", "NAMES.DAT"},  // first in byte order
        {{"NAMES.DAT", "names.dat"}, "names.dat", "names.dat"},  // exact name first
        {{"names.dat.old", "xnames.dat"}, "names.dat", "names.dat"},
        {{}, "names.dat", "names.dat"},
        {{"INVOICE.exe"}, "INVOICE.EXE", "INVOICE.exe"},
    };
    for (const auto& c : cases) {
        SimFiles files;
        for (const auto& p : c.present) files.write_file(p, "x");
        // Works on the same directory that SimFiles has just filled, so the names are looked up
        // among real entries.
        LinuxFiles linux_files(files.root());
        EXPECT_EQ(linux_files.resolve_name(c.asked), c.resolved) << c.asked;
    }
}

TEST(RecordFile, DirectoryOfThatNameIsAnAccessError) {
    SimFiles files;
    files.make_directory("names.dat");
    RecordFile file(files);
    EXPECT_EQ(failure_number([&] { file.open("names.dat", L); }),
              ErrorNumber::path_file_access_error);
    EXPECT_FALSE(file.is_open());
    // Worth checking here because Linux itself lets a directory be opened for reading; no such
    // handle may stay behind.
    EXPECT_EQ(files.handles_open(), 0);
    ASSERT_EQ(files.open_log().size(), 3u);  // every access tried
    EXPECT_EQ(files.open_log()[2].access, FileAccess::read_only);
}

TEST(RecordFile, MissingDirectoryOnThePathIsPathNotFound) {
    SimFiles files;
    RecordFile file(files);
    EXPECT_EQ(failure_number([&] { file.open("nowhere/names.dat", L); }),
              ErrorNumber::path_not_found);
    EXPECT_FALSE(file.is_open());
    // A missing directory is not treated like a missing file, which would be created.
    EXPECT_EQ(files.counts().create, 0);
    EXPECT_EQ(files.entries(), std::vector<std::string>{});
}

TEST(RecordFile, AccessFallsBackToWriteOnlyThenReadOnly) {
    struct Case {
        // A list shorter than three leaves the next access without a refusal, so that one is
        // granted.
        std::vector<FileCondition> refusals;  // for read-write, write-only, read-only
        FileAccess granted;
    };
    const FileCondition refused = FileCondition::access_refused;
    const FileCondition shared = FileCondition::sharing_violation;
    const Case cases[] = {
        {{}, FileAccess::read_write},
        {{refused}, FileAccess::write_only},
        {{shared}, FileAccess::write_only},
        {{refused, refused}, FileAccess::read_only},
        {{shared, refused}, FileAccess::read_only},
    };
    // Has to be the order in which RecordFile tries them, since refusal k is injected for
    // order[k].
    const FileAccess order[] = {FileAccess::read_write, FileAccess::write_only,
                                FileAccess::read_only};
    for (const auto& c : cases) {
        SimFiles files;
        files.write_file("names.dat", pattern(L));
        for (std::size_t k = 0; k < c.refusals.size(); ++k)
            files.inject_open("names.dat", order[k], c.refusals[k]);
        RecordFile file(files);
        file.open("names.dat", L);
        EXPECT_TRUE(file.is_open());
        // One log entry for each refusal and one for the grant. With {shared, refused}, read-write
        // and write-only are turned down and read-only succeeds, which makes three.
        ASSERT_EQ(files.open_log().size(), c.refusals.size() + 1);
        EXPECT_EQ(files.open_log().back().access, c.granted);
        EXPECT_EQ(files.open_log().back().result, FileCondition::ok);
    }
}

TEST(RecordFile, WriteOnlyGrantOpensAndTheFirstReadFails) {
    SimFiles files;
    files.write_file("names.dat", pattern(L));
    files.inject_open("names.dat", FileAccess::read_write, FileCondition::access_refused);
    RecordFile file(files);
    file.open("names.dat", L);
    EXPECT_EQ(files.open_log().back().access, FileAccess::write_only);
    // The count comes from the file's size and needs no read access, so it works on a write-only
    // grant: 133 / 133 = 1.
    EXPECT_EQ(file.record_count(), 1.0f);
    // The lack of read access shows up here instead of at open, and the failed read does not close
    // the file.
    EXPECT_EQ(failure_number([&] { file.read_record(std::int32_t{1}); }),
              ErrorNumber::path_file_access_error);
    EXPECT_TRUE(file.is_open());
}

TEST(RecordFile, OpenFailuresMapToTheirNumbers) {
    struct Case {
        // The last answer in each list is the one that ends the open.
        std::vector<FileCondition> answers;  // read-write, then write-only, then read-only
        ErrorNumber number;
    };
    using C = FileCondition;
    // Two conditions, access_refused and sharing_violation, lead to the next access; the others
    // here end the open at once. When all three are turned down, the last answer decides: two
    // refusals followed by a sharing violation give permission_denied, and the reverse gives
    // path_file_access_error. So {access_refused, not_ready} stops after two tries with
    // disk_not_ready.
    const Case cases[] = {
        {{C::access_refused, C::access_refused, C::access_refused},
         ErrorNumber::path_file_access_error},
        {{C::sharing_violation, C::sharing_violation, C::sharing_violation},
         ErrorNumber::permission_denied},
        {{C::access_refused, C::access_refused, C::sharing_violation},
         ErrorNumber::permission_denied},
        {{C::sharing_violation, C::sharing_violation, C::access_refused},
         ErrorNumber::path_file_access_error},
        {{C::access_refused, C::not_ready}, ErrorNumber::disk_not_ready},
        {{C::path_missing}, ErrorNumber::path_not_found},
        {{C::write_protected}, ErrorNumber::permission_denied},
        {{C::not_ready}, ErrorNumber::disk_not_ready},
        {{C::media_unknown}, ErrorNumber::disk_media_error},
        {{C::device_failure}, ErrorNumber::device_io_error},
        {{C::write_fault}, ErrorNumber::device_fault},
        {{C::no_room}, ErrorNumber::too_many_files},
        {{C::no_handle}, ErrorNumber::path_file_access_error},
        {{C::bad_position}, ErrorNumber::path_file_access_error},
        {{C::other}, ErrorNumber::path_file_access_error},
    };
    const FileAccess order[] = {FileAccess::read_write, FileAccess::write_only,
                                FileAccess::read_only};
    for (const auto& c : cases) {
        SimFiles files;
        // The file has to exist, or the open would go on to create it instead of running through
        // the accesses.
        files.write_file("names.dat", "");
        for (std::size_t k = 0; k < c.answers.size(); ++k)
            files.inject_open("names.dat", order[k], c.answers[k]);
        RecordFile file(files);
        EXPECT_EQ(failure_number([&] { file.open("names.dat", L); }), c.number)
            << "case ending in " << static_cast<int>(c.answers.back());
        EXPECT_FALSE(file.is_open());
        EXPECT_EQ(files.open_log().size(), c.answers.size()) << "no access beyond the failure";
        EXPECT_EQ(files.handles_open(), 0);
    }
}

TEST(RecordFile, CreateFailuresMapToTheirNumbers) {
    struct Case {
        FileCondition condition;
        ErrorNumber number;
    };
    using C = FileCondition;
    // Creating has no fallback: access_refused and sharing_violation, which make an open try its
    // next access, are final here.
    const Case cases[] = {
        {C::no_room, ErrorNumber::too_many_files},
        {C::write_protected, ErrorNumber::permission_denied},
        {C::sharing_violation, ErrorNumber::permission_denied},
        {C::write_fault, ErrorNumber::device_fault},
        {C::not_ready, ErrorNumber::disk_not_ready},
        {C::media_unknown, ErrorNumber::disk_media_error},
        {C::device_failure, ErrorNumber::device_io_error},
        {C::path_missing, ErrorNumber::path_not_found},
        {C::access_refused, ErrorNumber::path_file_access_error},
        {C::no_handle, ErrorNumber::path_file_access_error},
        {C::other, ErrorNumber::path_file_access_error},
    };
    for (const auto& c : cases) {
        SimFiles files;
        files.inject_create("names.dat", c.condition);
        RecordFile file(files);
        EXPECT_EQ(failure_number([&] { file.open("names.dat", L); }), c.number)
            << static_cast<int>(c.condition);
        EXPECT_FALSE(file.is_open());
        EXPECT_FALSE(files.exists("names.dat"));
        // The single entry is the open that found the file missing. After a failed create nothing
        // is opened.
        EXPECT_EQ(files.open_log().size(), 1u);
    }
}

TEST(RecordFile, ReadAndSizeFailuresMapToTheirNumbersAndLeaveTheFileOpen) {
    struct Case {
        FileCondition condition;
        ErrorNumber read_number;
        ErrorNumber size_number;
    };
    using C = FileCondition;
    // The two numbers differ for bad_position alone: in a read it means the record number was bad,
    // while asking for the size involves no record number. write_fault gives device_io_error here,
    // though opening and creating report it as device_fault.
    const Case cases[] = {
        {C::bad_position, ErrorNumber::bad_record_number, ErrorNumber::path_file_access_error},
        {C::sharing_violation, ErrorNumber::permission_denied, ErrorNumber::permission_denied},
        {C::write_protected, ErrorNumber::permission_denied, ErrorNumber::permission_denied},
        {C::access_refused, ErrorNumber::path_file_access_error,
         ErrorNumber::path_file_access_error},
        {C::not_ready, ErrorNumber::disk_not_ready, ErrorNumber::disk_not_ready},
        {C::media_unknown, ErrorNumber::disk_media_error, ErrorNumber::disk_media_error},
        {C::device_failure, ErrorNumber::device_io_error, ErrorNumber::device_io_error},
        {C::write_fault, ErrorNumber::device_io_error, ErrorNumber::device_io_error},
        {C::other, ErrorNumber::path_file_access_error, ErrorNumber::path_file_access_error},
    };
    for (const auto& c : cases) {
        SimFiles files;
        files.write_file("master.DAT", pattern(2 * 132));
        RecordFile file(files);
        file.open("master.DAT", 132);
        // Injected after the open, and it affects one call, which is why the read of record 2
        // below succeeds.
        files.inject_read("master.DAT", c.condition);
        EXPECT_EQ(failure_number([&] { file.read_record(std::int32_t{1}); }), c.read_number)
            << static_cast<int>(c.condition);
        EXPECT_TRUE(file.is_open());
        file.read_record(std::int32_t{2});  // the next read works again
        EXPECT_EQ(record_text(file), pattern(264).substr(132));
        files.inject_size("master.DAT", c.condition);
        // record_count asks for the size when it is called, so a failure arising after the open
        // still reaches the caller.
        EXPECT_EQ(failure_number([&] { (void)file.record_count(); }), c.size_number)
            << static_cast<int>(c.condition);
        EXPECT_TRUE(file.is_open());
    }
}

TEST(RecordFile, ReopenStartsWithAZeroBuffer) {
    SimFiles files;
    files.write_file("names.dat", pattern(L));
    RecordFile file(files);
    file.open("names.dat", L);
    file.read_record(std::int32_t{1});
    // Opening again without a close gives up the first handle, leaving one open, and clears the
    // record read through it.
    file.open("names.dat", L);
    EXPECT_EQ(files.handles_open(), 1);
    EXPECT_EQ(record_text(file), std::string(L, '\0'));
}

// ---------------------------------------------------------------------------------------
// The errno table of the Linux port.

TEST(LinuxFiles, ErrnoTable) {
    struct Case {
        int error_number;
        FileCall call;
        FileCondition condition;
    };
    using C = FileCondition;
    using F = FileCall;
    // The same errno can mean different things depending on the call. ENOENT on an open is a
    // missing file, which may be created, but on a create it can only be a missing directory.
    // EROFS on an open counts as access_refused so that the fallback goes on to read-only, which a
    // read-only file system does allow; as write_protected it would end the open. On a create it
    // is final and becomes write_protected.
    const Case cases[] = {
        {ENOENT, F::open_existing, C::missing},
        {ENOENT, F::create, C::path_missing},
        {ENOTDIR, F::open_existing, C::path_missing},
        {ENOTDIR, F::create, C::path_missing},
        {EACCES, F::open_existing, C::access_refused},
        {EPERM, F::create, C::access_refused},
        {EISDIR, F::open_existing, C::access_refused},
        {EISDIR, F::read, C::access_refused},
        {EROFS, F::open_existing, C::access_refused},
        {EROFS, F::create, C::write_protected},
        {ETXTBSY, F::open_existing, C::sharing_violation},
        {EBUSY, F::open_existing, C::sharing_violation},
        {EAGAIN, F::read, C::sharing_violation},
        {ENOSPC, F::create, C::no_room},
        {EDQUOT, F::create, C::no_room},
        {EMLINK, F::create, C::no_room},
        {EIO, F::open_existing, C::device_failure},
        {EIO, F::create, C::write_fault},
        {EIO, F::read, C::device_failure},
        {ENOMEDIUM, F::open_existing, C::not_ready},
        {EMEDIUMTYPE, F::read, C::media_unknown},
        {EMFILE, F::open_existing, C::no_handle},
        {ENFILE, F::create, C::no_handle},
        {EINVAL, F::read, C::bad_position},
        {EOVERFLOW, F::read, C::bad_position},
        {EOVERFLOW, F::open_existing, C::other},
        {EBADF, F::read, C::access_refused},
        {ENAMETOOLONG, F::open_existing, C::other},
        {ENOMEM, F::read, C::other},
    };
    // The function is called directly with made-up errno values, so conditions that are hard to
    // bring about, such as a missing medium, are covered too.
    for (const auto& c : cases)
        EXPECT_EQ(condition_from_errno(c.error_number, c.call), c.condition)
            << "errno " << c.error_number << " call " << static_cast<int>(c.call);
}

TEST(LinuxFiles, ReadingAWriteOnlyHandleIsRefused) {
    SimFiles files;
    files.write_file("names.dat", "abc");
    LinuxFiles linux_files(files.root());
    FileHandle h = -1;
    ASSERT_EQ(linux_files.open("names.dat", FileAccess::write_only, h), FileCondition::ok);
    std::vector<std::uint8_t> buf(3);
    std::size_t got = 0;
    // Linux answers a read on a write-only descriptor with EBADF, which the table above maps to
    // access_refused. This is the condition behind the failed read in
    // WriteOnlyGrantOpensAndTheFirstReadFails.
    EXPECT_EQ(linux_files.read_at(h, 0, buf, got), FileCondition::access_refused);
    linux_files.close(h);
    ASSERT_EQ(linux_files.open("names.dat", FileAccess::read_only, h), FileCondition::ok);
    // Three bytes are asked for from offset 1 of "abc" and two are there. A short read is ok and
    // told by the count alone, so the caller must look at got before using the buffer.
    EXPECT_EQ(linux_files.read_at(h, 1, buf, got), FileCondition::ok);
    EXPECT_EQ(got, 2u);
    // The offset is 2^64 - 2, beyond what a signed 64-bit file position can hold. It is reported
    // as bad_position, not wrapped to a negative position.
    EXPECT_EQ(linux_files.read_at(h, std::numeric_limits<std::uint64_t>::max() - 1, buf, got),
              FileCondition::bad_position);
    linux_files.close(h);
}

}  // namespace
