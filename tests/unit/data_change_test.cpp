// The data tool's export, import and set: every byte comes back, and nothing is written that a
// statement would stop at or a field cannot hold.

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "console/cp437.hpp"
#include "datatool/change.hpp"
#include "datatool/commands.hpp"
#include "datatool/record_columns.hpp"
#include "sim/records.hpp"
#include "sim/sim_files.hpp"
#include "system/linux_scratch_file.hpp"

using namespace acctstmt;
using namespace acctstmt::datatool;

namespace {

// Writes straight into the simulated directory; counts what it is asked.
class SimWriter : public DataFileWriter {
public:
    // The writer keeps a reference and no copy, so the SimFiles it is given must outlive it. What
    // it writes is at once what a test reads back through the same SimFiles.
    explicit SimWriter(sim::SimFiles& files) : files_(files) {}
    // Nothing is really locked here. The call is only counted, so that a test can tell a run that
    // took the lock from one that did not, and it succeeds each time, so no test using this writer
    // sees a lock refused.
    Outcome lock(std::string_view) override {
        ++locks;
        return {};
    }
    // The content arrives in pieces: the callback is handed a sink, and the sink appends each
    // piece to one string. The file is written and counted only after the callback has succeeded,
    // so content that fails halfway leaves the old bytes in place and the count as it was. On
    // success the result holds an empty string.
    Result<std::string> replace(std::string_view name, const FileContent& content, bool) override {
        std::string bytes;
        const Outcome done = content([&bytes](std::string_view piece) -> Outcome {
            bytes += piece;
            return {};
        });
        if (!done) return done.failure();
        files_.write_file(name, bytes);
        ++replaces;
        return std::string();
    }
    // Calls of lock over the life of the writer; nothing sets it back, so a test that makes
    // several changes with one Shop reads a running total.
    int locks = 0;
    // Counts finished replacements only. A test that expects a refusal checks for 0 here besides
    // comparing the bytes, because rewriting a file with its own content would not show in the
    // bytes.
    int replaces = 0;

private:
    sim::SimFiles& files_;
};

// One simulated directory with everything a command needs around it. The order of the members
// matters: files must be declared before writer, since writer binds to it while the Shop is being
// built. The two streams gather the text of each command run on the same Shop, so a test that
// looks at one command alone has to clear them first.
struct Shop {
    sim::SimFiles files;
    SimWriter writer{files};
    std::ostringstream out;
    std::ostringstream err;
    // The limit on changes held in memory, at the tool's own value unless a test lowers it. It is
    // read when data() is called, so it has to be set before the command runs.
    std::size_t held_at_most = held_changes;
    // Puts the arguments together afresh for each command. The scratch file is passed as a
    // function that makes one, not as a finished file, so building this value makes none by
    // itself.
    DataFiles data() {
        return {files, writer, [] { return LinuxScratchFile::make(); }, held_at_most};
    }

    // Uses EXPECT and not ASSERT because an ASSERT returns without a value, which a function
    // returning a string cannot do. After a failed export the test is marked as failed but goes on
    // with whatever text was written.
    std::string exported(Command what, Format format) {
        std::ostringstream text;
        EXPECT_EQ(run_export(files, what, format, text, err), ToolStatus::ok) << err.str();
        return text.str();
    }
    // The input is called "in.csv" whether the text is CSV or JSON lines, so messages about JSON
    // start with that name too and the format cannot come from the name. The third option, which
    // removes records that are not given, is fixed at false here; tests that need it call
    // run_import themselves.
    ToolStatus import(Command what, const std::string& text, bool write = true,
                      bool as_written = false) {
        return run_import(data(), what, "in.csv", pieces_of(text), {write, true, false, as_written},
                          out, err);
    }
};

// Records that hold every byte value in every position, then random ones, then a short piece.
std::string every_byte(std::size_t length) {
    // For a length of 133 this gives 256 records of one repeated byte, 100 random ones and a tail
    // of 133 / 3 = 44 bytes, 47392 bytes in all. The tail makes the last record a short one, which
    // an export has to carry through as well.
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += std::string(length, static_cast<char>(b));
    // The seed is fixed and the standard defines the sequence of mt19937, so a failure comes back
    // with the same bytes on each run.
    std::mt19937 random(7);
    for (int n = 0; n < 100; ++n)
        for (std::size_t k = 0; k < length; ++k) bytes += static_cast<char>(random() & 0xFF);
    for (std::size_t k = 0; k < length / 3; ++k) bytes += static_cast<char>(random() & 0xFF);
    return bytes;
}

// An unedited export, imported into a directory without the file, rebuilds it byte for byte,
// as CSV and as JSON lines; amounts that read otherwise or stop a statement take --as-written,
// each said as a warning.
TEST(DataExport, ImportOfAnExportRebuildsEveryByte) {
    // The length stands for the record size of each file and also tells the two apart further
    // down, where 132 means the file with amounts in it.
    const struct {
        Command exporting;
        Command importing;
        const char* name;
        std::size_t length;
    } files[] = {{Command::export_customers, Command::import_customers, "names.dat", 133},
                 {Command::export_transactions, Command::import_transactions, "master.DAT", 132}};
    for (const auto& f : files) {
        // Both formats must pass the same three steps: import over the same file, import into an
        // empty directory, and for the transactions a further import with as_written.
        for (const Format format : {Format::csv, Format::json}) {
            SCOPED_TRACE(std::string(f.name) + (format == Format::csv ? " csv" : " json"));
            const std::string bytes = every_byte(f.length);
            Shop from;
            from.files.write_file(f.name, bytes);
            const std::string text = from.exported(f.exporting, format);
            Shop to;
            // The amounts of random bytes may well stop a statement: they are refused as new
            // values, so this shop starts from the same file and changes nothing...
            to.files.write_file(f.name, bytes);
            EXPECT_EQ(to.import(f.importing, text), ToolStatus::ok) << to.err.str();
            EXPECT_NE(to.out.str().find("0 records changed, 0 added, 0 removed"), std::string::npos)
                << to.out.str();
            // Writing was allowed in this import, yet the file must not be replaced: with no
            // record changed, there is nothing to write.
            EXPECT_EQ(to.writer.replaces, 0);
            // ...and this one rebuilds it from nothing, where amounts are in the way but for
            // --as-written.
            Shop empty;
            // Only the transaction file has amounts. Its import into the empty directory must end
            // in findings with no write, while the customer file is written once and compared byte
            // for byte in the else branch.
            const bool amounts = f.length == 132;
            EXPECT_EQ(empty.import(f.importing, text),
                      amounts ? ToolStatus::findings : ToolStatus::ok)
                << empty.err.str();
            EXPECT_EQ(empty.writer.replaces, amounts ? 0 : 1);
            if (amounts) {
                // A third Shop is used so that neither messages nor files of the refused import
                // can be mistaken for this one's. Here the three message checks matter as much as
                // the bytes: a value kept against the rule has to be reported.
                Shop kept;
                EXPECT_EQ(kept.import(f.importing, text, true, true), ToolStatus::ok)
                    << kept.err.str();
                EXPECT_EQ(kept.files.read_file(f.name), bytes);
                EXPECT_NE(kept.err.str().find(": warning: "), std::string::npos);
                EXPECT_NE(kept.err.str().find("reads as"), std::string::npos);
                EXPECT_NE(kept.err.str().find(", kept as written\n"), std::string::npos);
            } else {
                EXPECT_EQ(empty.files.read_file(f.name), bytes);
            }
        }
    }
}

// What an import refuses, named with its line; nothing is written then.
TEST(DataImport, RefusesWhatAFieldCannotHoldAndWritesNothing) {
    const std::string header =
        "record,first_name,last_name,gross,tax,delivery,payment,quantity,description,unused_111,"
        "reference,unused_122,length\n";
    // This row says the same as the record already in the file, so it can raise no complaint of
    // its own, and what is reported comes from the row after it.
    const std::string good = "1,JOHN,SMITH,10.00,0,0,0,1,WIDGET,,R1,,\n";
    const struct {
        const char* row;
        const char* message;
    } cases[] = {
        {"2,JOHN,SMITH,10,0,0,0,1,A DESCRIPTION THAT IS FAR TOO LONG,,R2,,\n",
         "in.csv:3: description: 34 characters, the field holds 30\n"},
        {"2,JOHN\t,SMITH,10,0,0,0,1,WIDGET,,R2,,\n",
         "in.csv:3: first_name: the character \"\\x09\" has no code page 437 byte\n"},
        {"2,JOHN,SMITH,10,0,0,0,1,WIDGET,,R2,\n", "in.csv:3: 12 fields, the header has 13\n"},
        {"2,JOHN,SMITH,1E39,0,0,0,1,WIDGET,,R2,,\n",
         "in.csv:3: gross \"1E39\": Overflow (a statement would stop here)\n"},
        {"2,JOHN,SMITH,1.5%,0,0,0,1,WIDGET,,R2,,\n",
         "in.csv:3: gross \"1.5%\": Type mismatch (a statement would stop here)\n"},
        {"X,JOHN,SMITH,10,0,0,0,1,WIDGET,,R2,,\n",
         "in.csv:3: record needs a whole number from 1 to 4294967295, not 'X'\n"},
        {"2,JOHN,SMITH,10,0,0,0,1,WIDGET,,R2,,40\n3,ANN,LEE,1,0,0,0,1,A,,R3,,\n",
         "in.csv:3: only the last record can be short\n"},
    };
    // Each case has a Shop of its own, so the message found was written for this row. The good row
    // before the bad one shows that a refusal covers the whole input and not just the row at
    // fault.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        Shop shop;
        const std::string before =
            sim::TransactionRecord{"JOHN", "SMITH", "10.00", "0", "0", "0", "1", "WIDGET", "R1"}
                .bytes();
        shop.files.write_file("master.DAT", before);
        EXPECT_EQ(shop.import(Command::import_transactions, header + good + c.row),
                  ToolStatus::findings);
        EXPECT_NE(shop.err.str().find(c.message), std::string::npos) << shop.err.str();
        EXPECT_NE(shop.err.str().find("nothing written"), std::string::npos);
        EXPECT_EQ(shop.writer.replaces, 0);
        EXPECT_EQ(shop.files.read_file("master.DAT"), before);
    }
}

// A record left as it was is never refused, whatever it holds; the change is shown field by
// field; the listing's own columns are named and ignored, missing ones keep the record's bytes.
TEST(DataImport, ShowsTheChangeAndKeepsWhatItWasNotGiven) {
    Shop shop;
    // The amount 1E39 is one that a new row would be refused for. The first input row leaves this
    // record unchanged, so the import must still go through and keep the bytes.
    const std::string stuck =
        sim::TransactionRecord{"ANN", "LEE", "1E39", "0", "0", "0", "1", "OLD", "R0"}.bytes();
    const std::string john =
        sim::TransactionRecord{"JOHN", "SMITH", "10.00", "0", "0", "0", "1", "WIDGET", "R1"}
            .bytes();
    shop.files.write_file("master.DAT", stuck + john);
    // The first_name and gross columns are missing on purpose, and net belongs to the listing. Row
    // 1 repeats its record, row 2 changes one field, and the last row has no record number, which
    // makes it an added record.
    const std::string text =
        "record,last_name,description,net\n"
        "1,LEE,OLD,x\n"
        "2,SMITH,GADGET,y\n"
        ",NEW,ADDED,z\n";
    EXPECT_EQ(shop.import(Command::import_transactions, text), ToolStatus::ok) << shop.err.str();
    // An ignored column of the listing is only a notice: the status above is still ok. A column
    // that is unknown altogether makes the input unusable, as a later test shows.
    EXPECT_NE(shop.err.str().find("in.csv: the listing's, not master.DAT's, ignored: net"),
              std::string::npos)
        << shop.err.str();
    EXPECT_NE(shop.out.str().find("master.DAT:2: description: \"WIDGET\" \u2192 \"GADGET\"\n"),
              std::string::npos)
        << shop.out.str();
    EXPECT_NE(shop.out.str().find("1 record changed, 1 added, 0 removed"), std::string::npos);
    const std::string now = shop.files.read_file("master.DAT");
    // Two records plus the added one make 396 bytes. This is an ASSERT because the substr calls
    // below would throw on a file that is too short.
    ASSERT_EQ(now.size(), 3U * 132);
    EXPECT_EQ(now.substr(0, 132), stuck);
    EXPECT_EQ(now.substr(132, 36), john.substr(0, 36));  // the names as they were
    // Record 2 starts at byte 132 and its description at byte 81 of the record, so the new text
    // stands at 213. The added record starts at 264, and its last name, after the 18 bytes of the
    // first name, at 282.
    EXPECT_EQ(now.substr(132 + 81, 6), "GADGET");
    EXPECT_EQ(now.substr(264 + 18, 3), "NEW");
}

// A run without write must still do all the comparing and show the change as a writing run would.
// It must not take the lock either, so the counts of both locks and replacements stay at 0.
TEST(DataImport, WithoutWriteShowsAndWritesNothing) {
    Shop shop;
    shop.files.write_file("names.dat",
                          sim::CustomerRecord{"SMITH", "JOHN", "1 HIGH ST", "", ""}.bytes());
    const std::string text = shop.exported(Command::export_customers, Format::csv);
    std::string edited = text;
    // Only the address is edited and the new one is as long as the old, so every other column
    // comes back as exported. Were the address not in the export, find would give npos and replace
    // would throw, which fails the test.
    edited.replace(edited.find("1 HIGH ST"), 9, "2 HIGH ST");
    EXPECT_EQ(shop.import(Command::import_customers, edited, false), ToolStatus::ok);
    EXPECT_NE(shop.out.str().find("names.dat:1: address_1: \"1 HIGH ST\" \u2192 \"2 HIGH ST\""),
              std::string::npos)
        << shop.out.str();
    EXPECT_NE(shop.out.str().find("give --write to write it"), std::string::npos);
    EXPECT_EQ(shop.writer.replaces, 0);
    EXPECT_EQ(shop.writer.locks, 0);
}

// Three transactions of two customers, odd-looking amounts that read as they are kept.
std::string three_transactions() {
    // Records 1 and 3 belong to JOHN SMITH and record 2 to ANN LEE. The tests lean on this order:
    // amounts given for 1 and 3 add up in one statement, and removing 2 takes the whole of ANN
    // LEE's.
    return sim::TransactionRecord{"JOHN", "SMITH", "  10.50", "&O777", "0", "", "1", "WIDGET", "R1"}
               .bytes() +
           sim::TransactionRecord{"ANN", "LEE", "1E2", "0", "0", "0", "1", "GADGET", "R2"}.bytes() +
           sim::TransactionRecord{"JOHN", "SMITH", "5", "0", "0", "2.50", "1", "CLEARED", "R3"}
               .bytes();
}

// Input that is no change of this file is refused whole, the files left byte for byte: what a
// failed export leaves, JSON tools' arrays, the other file's export, values that would read
// otherwise than they are written.
TEST(DataImport, RefusesWhatIsNoChangeOfThisFile) {
    // Made by a function called on the spot, so the other Shop is gone before the cases run and
    // only its text is left. It is a real export of the customer file, given to the import of the
    // transaction file.
    const std::string names_export = [] {
        Shop other;
        other.files.write_file("names.dat",
                               sim::CustomerRecord{"SMITH", "JOHN", "1 HIGH ST", "", ""}.bytes());
        return other.exported(Command::export_customers, Format::csv);
    }();
    // The status separates two kinds of refusal. Input with no rows, or whose columns do not
    // belong to the file, is unusable; input that names the right columns but has a fault in its
    // header, rows or totals ends in findings. In the last case records 1 and 3, both JOHN
    // SMITH's, become 2E38 each: either is accepted alone, but together they overflow at record 3.
    const struct {
        const char* what;
        std::string text;
        ToolStatus status;
        const char* message;
    } cases[] = {
        {"empty", "", ToolStatus::unusable, "in.csv: no rows to import"},
        {"a byte order mark", "\xEF\xBB\xBF", ToolStatus::unusable, "in.csv: no rows to import"},
        {"a lone line end", "\r\n", ToolStatus::unusable, "in.csv: no rows to import"},
        {"a header alone", "record,description\n", ToolStatus::unusable,
         "in.csv: no rows to import"},
        {"a JSON array", "[{\"record\": 1, \"description\": \"X\"}]\n", ToolStatus::findings,
         "a JSON array"},
        {"an empty object", "{}\n", ToolStatus::unusable, "in.csv: no column of master.DAT"},
        {"the other file's export", names_export, ToolStatus::unusable,
         "in.csv: not columns of master.DAT: address_1, address_2, address_tail, unused_106"},
        {"no known column", "a,b\n1,2\n", ToolStatus::unusable, "in.csv: not columns of"},
        {"a column named twice", "record,gross,gross\n1,2,3\n", ToolStatus::findings,
         "in.csv:1: \"gross\" names columns 2 and 3"},
        {"the record numbers twice", "record,record,gross\n1,2,3\n", ToolStatus::findings,
         "in.csv:1: \"record\" names columns 1 and 2"},
        {"a column without a name", "record,,gross\n1,,2\n", ToolStatus::findings,
         "in.csv:1: column 2 has no name"},
        {"a JSON key without a name", "{\"record\":1}\n{\"record\":2,\"\":3}\n",
         ToolStatus::findings, "in.csv:2: column 2 has no name"},
        // What comes from the input reaches the terminal with its control characters as
        // pictures, as field values do.
        {"a column name that would command the terminal",
         "record,\x1B]0;PWNED\x07\x1B[2Jgross\n1,2\n", ToolStatus::unusable,
         "not columns of master.DAT: \u241B]0;PWNED\u2407\u241B[2Jgross (the export"},
        {"a JSON key that would", "{\"record\":1,\"\\u001b[2J\":2}\n", ToolStatus::unusable,
         "not columns of master.DAT: \u241B[2J (the export"},
        {"a record number that would", "record,gross\n\x1B[2J,1\n", ToolStatus::findings,
         "in.csv:2: record needs a whole number from 1 to 4294967295, not '\u241B[2J'"},
        {"a thousands separator", "record,gross\n2,\"1,234.50\"\n", ToolStatus::findings,
         "in.csv:2: gross \"1,234.50\" reads as 1, not as written"},
        {"a currency sign", "record,gross\n2,$1234.50\n", ToolStatus::findings,
         "in.csv:2: gross \"$1234.50\" reads as 0, not as written"},
        {"a decimal comma", "record,payment\n2,\"1.234,50\"\n", ToolStatus::findings,
         "in.csv:2: payment \"1.234,50\" reads as 1.234, not as written"},
        {"a row of only commas", "record,description\n2,A\n,\n", ToolStatus::findings,
         "in.csv:3: every cell is empty (a row of only commas?)"},
        {"a record given twice", "record,description\n2,A\n2,B\n", ToolStatus::findings,
         "in.csv:3: record 2 is given twice (line 2 too)"},
        {"two amounts that together overflow", "record,gross\n1,2E38\n3,2E38\n",
         ToolStatus::findings,
         "in.csv: SMITH JOHN: total purchases: Overflow, at master.DAT:3 (the statement would "
         "stop there)"},
    };
    // Four things are checked for each case: the status, the reason, the notice that nothing was
    // written, and the untouched file. The reason is searched for within the output, since other
    // lines may stand around it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shop shop;
        shop.files.write_file("master.DAT", three_transactions());
        EXPECT_EQ(shop.import(Command::import_transactions, c.text), c.status) << shop.err.str();
        EXPECT_NE(shop.err.str().find(c.message), std::string::npos) << shop.err.str();
        EXPECT_NE(shop.err.str().find("nothing written"), std::string::npos) << shop.err.str();
        EXPECT_EQ(shop.writer.replaces, 0);
        EXPECT_EQ(shop.files.read_file("master.DAT"), three_transactions());
    }
    Shop shop;
    shop.files.write_file("master.DAT", three_transactions());
    // Setting a single field goes through the same check on amounts as an import, but its message
    // names the data file and not an input file.
    EXPECT_EQ(run_set(shop.data(), "master.DAT", 1, "gross", "1,234.50", {true, true}, shop.out,
                      shop.err),
              ToolStatus::findings);
    EXPECT_NE(shop.err.str().find("gross \"1,234.50\" reads as 1, not as written"),
              std::string::npos)
        << shop.err.str();
    EXPECT_EQ(shop.files.read_file("master.DAT"), three_transactions());
    // As written, it is kept and said.
    shop.err.str("");
    EXPECT_EQ(run_set(shop.data(), "master.DAT", 1, "gross", "1,234.50", {true, true, false, true},
                      shop.out, shop.err),
              ToolStatus::ok);
    // The whole error text is compared, not searched, so besides the warning nothing else may be
    // said. This works only because the stream was emptied after the refusal before it.
    EXPECT_EQ(shop.err.str(),
              "master.DAT:1: warning: gross \"1,234.50\" reads as 1, not as "
              "written, kept as written\n");
    // The gross field starts at byte 36, after two names of 18 bytes each. The 8 characters of the
    // value are followed by 2 spaces, which fill the field's 10 bytes.
    EXPECT_EQ(shop.files.read_file("master.DAT").substr(36, 10), "1,234.50  ");
}

// An import changes what its rows say: a file of one row changes one record, and the records
// it does not name are kept; a listing imported unedited changes nothing, its amounts and
// names shown as they read.
TEST(DataImport, ChangesOnlyWhatItsRowsSay) {
    Shop shop;
    shop.files.write_file("master.DAT", three_transactions());
    // The customers match the names of the three transactions, so the listing made further down
    // has both files to draw on.
    shop.files.write_file("names.dat", sim::CustomerRecord{"SMITH", "JOHN", "", "", ""}.bytes() +
                                           sim::CustomerRecord{"LEE", "ANN", "", "", ""}.bytes());
    EXPECT_EQ(shop.import(Command::import_transactions, "record,description\n2,NEW\n"),
              ToolStatus::ok)
        << shop.err.str();
    EXPECT_NE(shop.out.str().find("1 record changed, 0 added, 0 removed"), std::string::npos)
        << shop.out.str();
    std::string expected = three_transactions();
    // Record 2 starts at 132 and its description 81 bytes further on. All 30 bytes are replaced, 3
    // letters and 27 spaces, since a shorter value must not leave letters of the old one behind.
    expected.replace(132 + 81, 30, "NEW" + std::string(27, ' '));
    EXPECT_EQ(shop.files.read_file("master.DAT"), expected);

    for (const Format format : {Format::csv, Format::json}) {
        SCOPED_TRACE(format == Format::csv ? "csv" : "json");
        std::ostringstream listing;
        // The import below needs a complete listing, so a failed one ends the test here instead of
        // causing confusing errors later.
        ASSERT_EQ(run_list(shop.files, Command::list_transactions, format, listing, shop.err),
                  ToolStatus::ok);
        // The output still holds the summary of the import before. Without clearing it, the second
        // round could find the first round's "0 records changed" and pass on that.
        shop.out.str("");
        EXPECT_EQ(shop.import(Command::import_transactions, listing.str()), ToolStatus::ok)
            << shop.err.str();
        EXPECT_NE(shop.out.str().find("0 records changed, 0 added, 0 removed"), std::string::npos)
            << listing.str() << shop.out.str();
    }
}

// Removing takes --remove, and every record removed is named.
TEST(DataImport, RemovesOnlyWhenAskedAndNamesWhatGoes) {
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "--remove" : "without --remove");
        Shop shop;
        shop.files.write_file("master.DAT", three_transactions());
        // Calls run_import directly because Shop::import leaves removal off. The two rows repeat
        // what records 1 and 3 already hold, so the only difference to the file is that record 2
        // is not given.
        const ToolStatus status = run_import(shop.data(), Command::import_transactions, "in.csv",
                                             pieces_of("record,description\n1,WIDGET\n3,CLEARED\n"),
                                             {true, true, remove}, shop.out, shop.err);
        EXPECT_EQ(status, ToolStatus::ok) << shop.err.str();
        const std::string all = three_transactions();
        // Leaving a record out of the input means nothing by itself: without the option the file
        // must stay as it was.
        if (!remove) {
            EXPECT_EQ(shop.files.read_file("master.DAT"), all);
            continue;
        }
        EXPECT_NE(shop.out.str().find("master.DAT:2: removed \"ANN\" \"LEE\"\n"), std::string::npos)
            << shop.out.str();
        EXPECT_NE(shop.out.str().find("0 records changed, 0 added, 1 removed"), std::string::npos)
            << shop.out.str();
        // The record at bytes 132 to 263 is cut out and the third moves up behind the first, so
        // its record number goes from 3 to 2.
        EXPECT_EQ(shop.files.read_file("master.DAT"), all.substr(0, 132) + all.substr(264));
    }
}

// A file of many blocks, its export's rows shuffled or in order, some left out and some edited:
// with --remove the file is the old one without those left out, the edits in place; the same
// when the records given go to a scratch file.
TEST(DataImport, AShuffledExportOfManyBlocksChangesWhatItsRowsSay) {
    constexpr int records = 20000;  // 2.6 MB: the file is read in pieces, here and there
    std::string master;
    for (int n = 1; n <= records; ++n)
        master += sim::TransactionRecord{"ANN",
                                         "LEE",
                                         std::to_string(n % 97),
                                         "0",
                                         "0",
                                         "0",
                                         "1",
                                         "ITEM " + std::to_string(n),
                                         "R" + std::to_string(n)}
                      .bytes();
    Shop exporter;
    exporter.files.write_file("master.DAT", master);
    // The export can be split at line ends because no field of these records contains one; each
    // line is then one record. The header is taken off first, to be put back in front of the
    // shuffled rows.
    std::istringstream exported(exporter.exported(Command::export_transactions, Format::csv));
    std::string header;
    std::getline(exported, header);
    std::vector<std::string> rows;
    for (std::string row; std::getline(exported, row);) rows.push_back(row);
    // The loop below takes row n - 1 for record n, so the count must be right before any indexing
    // starts.
    ASSERT_EQ(rows.size(), std::size_t{records});
    std::string expected;
    std::vector<std::string> kept;
    std::size_t edited = 0;
    // Builds the input rows and the file they should lead to side by side. Of 20000 records, 2857
    // are multiples of 7 and are left out. Records 1, 101, 201 and so on are edited, 200 of them,
    // but 29 of those, such as 301, are multiples of 7 too; as these are skipped first, edited
    // ends at 171.
    for (int n = 1; n <= records; ++n) {
        std::string record = master.substr(std::size_t(n - 1) * 132, 132);
        std::string row = rows[std::size_t(n - 1)];
        if (n % 7 == 0) continue;  // left out
        if (n % 100 == 1) {
            const std::string item = "ITEM " + std::to_string(n);
            // In the CSV row the value may change its length freely. In the expected record it has
            // to be filled up to the field's 30 bytes, 6 letters and 24 spaces.
            row.replace(row.find(item), item.size(), "EDITED");
            record.replace(81, 30, "EDITED" + std::string(24, ' '));
            ++edited;
        }
        expected += record;
        kept.push_back(row);
    }
    for (const bool shuffled : {true, false}) {
        std::vector<std::string> given = kept;
        // Shuffled rows show that a row finds its record by the number it carries and not by its
        // place. The expected file is the same for both orders, because records keep the order of
        // the old file.
        if (shuffled) std::shuffle(given.begin(), given.end(), std::mt19937(25));
        std::string text = header + "\n";
        for (const std::string& row : given) text += row + "\n";
        // The lower limit of 1000 bytes is less than eight records of 132 bytes, so the 17143 rows
        // given go far beyond it. Result and summary must not depend on which limit is in force.
        for (const std::size_t held : {held_changes, std::size_t{1000}}) {
            SCOPED_TRACE(std::string(shuffled ? "shuffled" : "in order") + ", " +
                         std::to_string(held) + " bytes held");
            Shop shop;
            shop.held_at_most = held;
            shop.files.write_file("master.DAT", master);
            EXPECT_EQ(run_import(shop.data(), Command::import_transactions, "in.csv",
                                 pieces_of(text), {true, true, true}, shop.out, shop.err),
                      ToolStatus::ok)
                << shop.err.str();
            EXPECT_NE(shop.out.str().find(std::to_string(edited) +
                                          " records changed, 0 added, 2857 removed"),
                      std::string::npos)
                << shop.out.str().substr(shop.out.str().size() - 300);
            EXPECT_EQ(shop.files.read_file("master.DAT"), expected);
        }
    }
}

// Whether every byte of the text is part of a UTF-8 character, and none a control but the line
// end: what a terminal and grep take as text.
bool shows_as_text(std::string_view text) {
    // Walks the text one character at a time, moving on by the length the decoder reports.
    // Malformed bytes end it at once, as do controls below 0x20 other than the line end, DEL, and
    // the range 0x80 to 0x9F. A raw NUL byte therefore fails, while its picture U+2400 passes as
    // an ordinary character of three bytes. Empty text passes.
    for (std::size_t at = 0; at < text.size();) {
        const auto c = utf8_character(text, at);
        if (!c || (c->first < 0x20 && c->first != '\n') || (c->first >= 0x7F && c->first < 0xA0))
            return false;
        at += c->second;
    }
    return true;
}

// Transactions of one gross amount each, for the names given.
std::string gross_of(std::initializer_list<std::pair<std::string, std::string>> names,
                     const char* gross) {
    std::string out;
    // The pairs are first name, then last name, the reverse of the order in CustomerRecord. The
    // records are written in the order given, so the second pair is master.DAT:2 in the messages.
    for (const auto& [first, last] : names)
        out += sim::TransactionRecord{first, last, gross, "0", "0", "0", "1", "A", "R"}.bytes();
    return out;
}

// Each customer's statement as its names are typed at the console, as far as a key types them:
// SMITH / JOHN also collects SMITHSON JOHN's transactions, and SMITH padded with NUL bytes is
// typed SMITH. Where one collects more than one pair of names' transactions and stops, check
// names it with what it collects, once for customers typed alike, in UTF-8.
TEST(DataCheck, JudgesTheStatementOfTheNamesAsTyped) {
    // With the 5 letters of SMITH this makes 18 bytes, the full width of the last name, so no
    // padding spaces follow the NUL bytes. The message then shows 13 pictures of NUL after the
    // name.
    const std::string nuls(13, '\0');
    const struct {
        const char* what;
        std::vector<sim::CustomerRecord> customers;
        std::string master;
        const char* said;  // the error check says of the typed statement; none: it says none
        const char* summary;
    } cases[] = {
        {"a longer last name",
         {{"SMITH", "JOHN", "", "", ""}, {"SMITHSON", "JOHN", "", "", ""}},
         gross_of({{"JOHN", "SMITH"}, {"JOHN", "SMITHSON"}}, "2E38"),
         "names.dat:1: SMITH JOHN: typed as SMITH / JOHN, the statement also holds the "
         "transactions of SMITHSON JOHN and stops at master.DAT:2: total purchases: Overflow\n",
         ": 1 error, 0 warnings"},
        {"amounts that fit",
         {{"SMITH", "JOHN", "", "", ""}, {"SMITHSON", "JOHN", "", "", ""}},
         gross_of({{"JOHN", "SMITH"}, {"JOHN", "SMITHSON"}}, "1"),
         nullptr,
         ": 0 errors, 0 warnings"},
        {"a last name padded with NUL bytes",
         {{"SMITH" + nuls, "JOHN", "", "", ""}, {"SMITHSON", "JOHN", "", "", ""}},
         gross_of({{"JOHN", "SMITH" + nuls}, {"JOHN", "SMITHSON"}}, "2E38"),
         "names.dat:1: "
         "SMITH\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400 "
         "JOHN: typed as SMITH / JOHN, the statement also holds the transactions of SMITHSON "
         "JOHN and stops at master.DAT:2: total purchases: Overflow\n",
         ": 1 error, 0 warnings"},
        {"customers typed alike, named once",
         {{"SMITH", "JOHN", "", "", ""}, {"SMITH" + nuls, "JOHN", "", "", ""}},
         gross_of({{"JOHN", "SMITH" + nuls}, {"JOHN", "SMITH"}}, "2E38"),
         "names.dat:1: SMITH JOHN: typed as SMITH / JOHN, the statement also holds the "
         "transactions of "
         "SMITH\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400 "
         "JOHN and stops at master.DAT:2: total purchases: Overflow\n",
         ": 1 error, 1 warning"},
        // Typed, the names collect only SMITHSON JOHN's: that is SMITHSON JOHN's own statement.
        {"one other pair's transactions alone",
         {{"SMITH", "JOHN", "", "", ""}},
         gross_of({{"JOHN", "SMITHSON"}, {"JOHN", "SMITHSON"}}, "2E38"),
         nullptr,
         ": 1 error, 2 warnings"},
        {"code page bytes shown as their glyphs",
         {{"M\x9aLL", "JO", "", "", ""}},
         gross_of({{"JO", "M\x9aLL"}, {"JOHN", "M\x9aLLER"}}, "2E38"),
         "names.dat:1: M\u00DCLL JO: typed as M\u00DCLL / JO, the statement also holds the "
         "transactions of M\u00DCLLER JOHN and stops at master.DAT:2: total purchases: "
         "Overflow\n",
         ": 1 error, 1 warning"},
    };
    // Customers are written in the order of the table, which gives them the record numbers the
    // messages mention.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shop shop;
        std::string names;
        for (const sim::CustomerRecord& r : c.customers) names += r.bytes();
        shop.files.write_file("names.dat", names);
        shop.files.write_file("master.DAT", c.master);
        // The summary begins with a colon and a space, so its character at index 2 is the first
        // digit of the error count. A count of 0 goes with ok and any other with findings, which
        // saves a status column in the table.
        EXPECT_EQ(run_check(shop.files, shop.out, shop.err),
                  c.summary[2] == '0' ? ToolStatus::ok : ToolStatus::findings);
        const std::string out = shop.out.str();
        if (c.said != nullptr) {
            EXPECT_NE(out.find(c.said), std::string::npos) << out;
        } else {
            // With no message expected, nothing at all may be said about a line of names.dat.
            // Errors about master.DAT may still be there, as in the case whose summary has 1
            // error.
            EXPECT_EQ(out.find("names.dat:"), std::string::npos) << out;
        }
        EXPECT_NE(out.find(c.summary), std::string::npos) << out;
        EXPECT_TRUE(shows_as_text(out)) << out;
    }
}

// check reads and looks at its records in pieces on every core: what it says of a shop of many
// pieces, findings of every kind among them, is what it says on one core, line for line.
TEST(DataCheck, SaysOnEveryCoreWhatItSaysOnOne) {
    // A fixed seed gives the same shop on each run. Elements of a braced list are evaluated from
    // left to right, so the draws within a record come in a fixed order as well.
    std::mt19937 random(49);
    const auto pick = [&random](const std::vector<std::string>& from) {
        return from[random() % from.size()];
    };
    // The names are chosen to collide: some are the beginning of others, some differ only in case,
    // a leading space or NUL bytes at the end. Those with NUL bytes give their length explicitly,
    // because a plain literal would be cut at the first one.
    const std::vector<std::string> lasts{
        "SMITH", "SMITHSON", "smith", " LEE", "LEE", std::string("SMITH\0\0", 7), "M\x9aLL", "A"};
    const std::vector<std::string> firsts{"JOHN", "JOHNNY", "JO", "ANN", std::string("ANN\0", 4)};
    const std::vector<std::string> amounts{"1",   "2E37", "-2E37", "1E39",  "1.5%",
                                           "N/A", "1,5",  "",      "10.25", "3O.3O"};
    std::string names;
    // Every third name stays bare and the rest get a number from 0 to 699. With 5000 customers and
    // 9000 transactions, names therefore repeat, and many pairs match while others do not.
    for (int n = 0; n < 5000; ++n)
        names += sim::CustomerRecord{pick(lasts) + (n % 3 == 0 ? "" : std::to_string(n % 700)),
                                     pick(firsts), "", "", ""}
                     .bytes();
    std::string master;
    for (int n = 0; n < 9000; ++n)
        master += sim::TransactionRecord{pick(firsts),
                                         pick(lasts) + (n % 3 == 0 ? "" : std::to_string(n % 700)),
                                         pick(amounts),
                                         pick(amounts),
                                         pick(amounts),
                                         pick(amounts),
                                         "1",
                                         n % 5 == 0 ? "CLEARED" : "ITEM",
                                         "R"}
                      .bytes();
    // Each run gets a new Shop with the same bytes, so the two outputs start empty and can be
    // compared as whole texts.
    const auto check = [&] {
        Shop shop;
        shop.files.write_file("names.dat", names);
        shop.files.write_file("master.DAT", master);
        EXPECT_EQ(run_check(shop.files, shop.out, shop.err), ToolStatus::findings);
        return shop.out.str();
    };
    const std::string every_core = check();
    cpu_set_t all;
    // The mask is saved first, both to put it back later and to know which processors may be used
    // at all. The run on every core comes before any change to it.
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first processor out of the allowed ones. Processor 0 may not be among them, for
    // example inside a container, and a mask without any allowed processor would be refused.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    // The mask applies to the calling thread, and threads started from it afterwards inherit it,
    // so the whole second check stays on one processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::string one_core = check();
    // Put back before the outputs are compared, as the tests that follow in this process would
    // otherwise run on one processor too.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(one_core, every_core);
    // Equal outputs prove little if the random shop has few findings. This makes sure that each
    // kind is present, so the comparison covers all of them.
    for (const char* kind : {"(the statement stops here)", "typed as", "reads as", "repeats",
                             "matches no customer exactly", "lower-case"})
        EXPECT_NE(every_core.find(kind), std::string::npos) << kind;
}

// A change is judged by every statement it reaches, before it and after it: each pair of names'
// own statement, and each customer's statement as typed that collects a pair it touches (for
// names.dat: the typed statements of the customers). Refused where one stops that did not.
TEST(DataChange, IsRefusedWhereAStatementItReachesWouldStop) {
    using sim::CustomerRecord;
    using sim::TransactionRecord;
    const auto gross = [](const char* first, const char* last, const char* amount) {
        return TransactionRecord{first, last, amount, "0", "0", "0", "1", "A", "R"}.bytes();
    };
    // Returns a function that makes the change later, on the Shop of its own case. It keeps the
    // pointers by value, which is enough because the cases pass string literals, and these last as
    // long as the program.
    const auto set = [](const char* file, std::uint32_t record, const char* field,
                        const char* value) {
        return [=](Shop& shop) {
            return run_set(shop.data(), file, record, field, value, {true, true}, shop.out,
                           shop.err);
        };
    };
    const auto import = [](Command what, const char* text, bool remove = false) {
        return [=](Shop& shop) {
            return run_import(shop.data(), what, "in.csv", pieces_of(text), {true, true, remove},
                              shop.out, shop.err);
        };
    };
    // SMITH JOHN is record 1 and SMITHSON JOHN record 2. Typed as SMITH / JOHN, the first collects
    // the transactions of both, which is how a change to the second can stop the statement of the
    // first.
    const std::string smiths = CustomerRecord{"SMITH", "JOHN", "", "", ""}.bytes() +
                               CustomerRecord{"SMITHSON", "JOHN", "", "", ""}.bytes();
    // Many other customers, each with a transaction: the pairs a change reaches are few.
    std::string others;
    std::string others_master;
    // With 200 records in front, the two SMITH customers become 201 and 202 in names.dat, and
    // likewise their transactions in master.DAT. The refusal must name these numbers, so finding
    // the few pairs concerned must not lose the real positions.
    for (int n = 0; n < 200; ++n) {
        others += CustomerRecord{"LEE" + std::to_string(n), "ANN", "", "", ""}.bytes();
        others_master += gross("ANN", ("LEE" + std::to_string(n)).c_str(), "1");
    }
    // The removal case depends on the running total: 3E38, -3E38 and 3E38 pass through 3E38 and 0
    // and fit. Without the middle record the total would reach 6E38 at what is then record 2, and
    // that new number is the one reported. The two names.dat cases that are refused add no amount;
    // they only make SMITH / JOHN a customer, who then collects JOHNNY's 2E38 as well as JOHN's.
    const struct {
        const char* what;
        std::string names;
        std::string master;
        std::function<ToolStatus(Shop&)> change;
        const char* refusal;  // none: it is written
    } cases[] = {
        {"a longer last name's amount", smiths,
         gross("JOHN", "SMITH", "2E38") + gross("JOHN", "SMITHSON", "1"),
         set("master.DAT", 2, "gross", "2E38"),
         "master.DAT: SMITH JOHN (names.dat:1) typed as SMITH / JOHN, with the transactions of "
         "SMITHSON JOHN: total purchases: Overflow, at master.DAT:2 (the statement would stop "
         "there)\n"},
        {"a longer last name's amount among many customers", others + smiths,
         others_master + gross("JOHN", "SMITH", "2E38") + gross("JOHN", "SMITHSON", "1"),
         set("master.DAT", 202, "gross", "2E38"),
         "master.DAT: SMITH JOHN (names.dat:201) typed as SMITH / JOHN, with the transactions "
         "of SMITHSON JOHN: total purchases: Overflow, at master.DAT:202"},
        {"a transaction added", smiths, gross("JOHN", "SMITH", "2E38"),
         import(Command::import_transactions, "first_name,last_name,gross\nJOHN,SMITHSON,2E38\n"),
         "in.csv: SMITH JOHN (names.dat:1) typed as SMITH / JOHN, with the transactions of "
         "SMITHSON JOHN: total purchases: Overflow, at master.DAT:2"},
        {"a transaction removed", smiths,
         gross("JOHN", "SMITH", "3E38") + gross("JOHN", "SMITH", "-3E38") +
             gross("JOHN", "SMITH", "3E38"),
         import(Command::import_transactions, "record,description\n1,A\n3,A\n", true),
         "in.csv: SMITH JOHN: total purchases: Overflow, at master.DAT:2"},
        {"a customer added", CustomerRecord{"SMITH", "JOHNNY", "", "", ""}.bytes(),
         gross("JOHNNY", "SMITH", "2E38") + gross("JOHN", "SMITH", "2E38"),
         import(Command::import_customers, "last_name,first_name\nSMITH,JOHN\n"),
         "in.csv: SMITH JOHN (names.dat:2) typed as SMITH / JOHN, with the transactions of "
         "SMITH JOHNNY: total purchases: Overflow, at master.DAT:2"},
        {"a customer's names changed", CustomerRecord{"SMITH", "ANN", "", "", ""}.bytes(),
         gross("JOHN", "SMITH", "2E38") + gross("JOHNNY", "SMITH", "2E38"),
         set("names.dat", 1, "first_name", "JOHN"),
         "names.dat: SMITH JOHN (names.dat:1) typed as SMITH / JOHN, with the transactions of "
         "SMITH JOHNNY: total purchases: Overflow, at master.DAT:2"},
        // What stopped before the change is no reason to refuse it; what it does not reach
        // neither.
        {"a statement that stopped before", smiths,
         gross("JOHN", "SMITH", "2E38") + gross("JOHN", "SMITHSON", "2E38"),
         set("master.DAT", 2, "description", "B"), nullptr},
        {"a statement it does not reach", smiths + CustomerRecord{"LEE", "ANN", "", "", ""}.bytes(),
         gross("JOHN", "SMITH", "2E38") + gross("JOHN", "SMITHSON", "2E38") +
             gross("ANN", "LEE", "1"),
         set("master.DAT", 3, "gross", "2E38"), nullptr},
        {"a customer whose statement stopped before", smiths,
         gross("JOHN", "SMITH", "2E38") + gross("JOHN", "SMITHSON", "2E38"),
         set("names.dat", 2, "address_1", "1 HIGH ST"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shop shop;
        shop.files.write_file("names.dat", c.names);
        shop.files.write_file("master.DAT", c.master);
        const ToolStatus status = c.change(shop);
        // A case without a refusal must be written exactly once. This shows that statements which
        // stopped before the change, or which it does not reach, do not hold it up.
        if (c.refusal == nullptr) {
            EXPECT_EQ(status, ToolStatus::ok) << shop.err.str();
            EXPECT_EQ(shop.writer.replaces, 1);
            continue;
        }
        EXPECT_EQ(status, ToolStatus::findings);
        EXPECT_NE(shop.err.str().find(c.refusal), std::string::npos) << shop.err.str();
        EXPECT_NE(shop.err.str().find("nothing written"), std::string::npos) << shop.err.str();
        EXPECT_EQ(shop.writer.replaces, 0);
        // Both files are compared, whichever one the change was meant for, as a refused change may
        // touch neither.
        EXPECT_EQ(shop.files.read_file("names.dat"), c.names);
        EXPECT_EQ(shop.files.read_file("master.DAT"), c.master);
    }
}

// Follows one Shop through four calls, of which only the first is accepted. The refusals differ in
// kind: a value that is too long ends in findings, while an unknown field or a record past the end
// is unusable, so setting a field never adds a record here.
TEST(DataSet, OneFieldOfOneRecord) {
    Shop shop;
    shop.files.write_file("names.dat",
                          sim::CustomerRecord{"SMITH", "JOHN", "1 HIGH ST", "", ""}.bytes() +
                              sim::CustomerRecord{"LEE", "ANN", "", "", ""}.bytes());
    // Clears both streams before each call, so that a message found belongs to that call. The
    // counts of the writer are not cleared and go on adding up.
    const auto set = [&shop](std::uint32_t record, const std::string& field,
                             const std::string& value) {
        shop.out.str("");
        shop.err.str("");
        return run_set(shop.data(), "names.dat", record, field, value, {true, true}, shop.out,
                       shop.err);
    };
    EXPECT_EQ(set(2, "unused_106", "555-0100"), ToolStatus::ok) << shop.err.str();
    // The second record starts at byte 133 and the field 106 bytes into it. The 8 characters
    // written are followed by spaces, and the 4 checked here show that the rest of the field is
    // blank.
    EXPECT_EQ(shop.files.read_file("names.dat").substr(133 + 106, 12), "555-0100    ");
    EXPECT_EQ(shop.writer.locks, 1);
    EXPECT_EQ(set(1, "address_1", std::string(31, 'A')), ToolStatus::findings);
    EXPECT_NE(shop.err.str().find("names.dat:1: address_1: 31 characters, the field holds 30"),
              std::string::npos);
    EXPECT_EQ(set(1, "phone", "1"), ToolStatus::unusable);
    EXPECT_NE(shop.err.str().find("names.dat has no field 'phone'"), std::string::npos);
    EXPECT_EQ(set(3, "last_name", "X"), ToolStatus::unusable);
    EXPECT_NE(shop.err.str().find("names.dat has 2 records"), std::string::npos);
    // The total after all four calls is still the one replacement of the first, so none of the
    // three refused calls wrote the file.
    EXPECT_EQ(shop.writer.replaces, 1);
}

}  // namespace
