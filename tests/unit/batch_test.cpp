// The month-end run's own parts: its command line, the names of its PDFs, the statement it
// builds, which must be byte for byte the statement pass's, and what it keeps after a stop.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "batch/journal.hpp"
#include "batch/options.hpp"
#include "batch/record_sort.hpp"
#include "batch/run.hpp"
#include "batch/run_plan.hpp"
#include "batch/run_texts.hpp"
#include "batch/sinks.hpp"
#include "control/session.hpp"
#include "data/customer_file.hpp"
#include "data/record_stream.hpp"
#include "data/transaction_file.hpp"
#include "output/print_engine.hpp"
#include "output/statement_pass.hpp"
#include "sim/records.hpp"
#include "sim/sim_platform.hpp"
#include "system/linux_scratch_file.hpp"

using namespace acctstmt;
using namespace acctstmt::batch;

namespace {

// ---- The command line

TEST(BatchCommandLine, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--tag", std::string(66, 'T')},
        {"--tag"},
        {"--tag", "TAB\tHERE"},  // no glyph for a tab
        {"--start-at", "0"},
        {"--start-at", "12x"},
        {"--start-at", "-1"},
        {"--with-balance=yes"},
        {"--format", "csv"},  // without --list
        {"--list", "--format", "json"},
        {"--list", "--output", "f"},
        {"--list", "--pdf-dir", "d"},
        {"--output", ""},
        {"--bogus"},
        {"operand"},
        {"--", "operand"},
    };
    for (const auto& args : cases) {
        const ParsedCommandLine parsed = parse_command_line(args);
        const auto* error = std::get_if<UsageError>(&parsed);
        ASSERT_NE(error, nullptr) << args[0];
        EXPECT_FALSE(error->message.empty());
        EXPECT_EQ(error->message.find('\n'), std::string::npos) << "one line";
    }
}

// An option that only means something beside another is refused without it, as --format
// is, and taken with it.
TEST(BatchCommandLine, OptionsWithoutTheirPartnerAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char* refusal;  // empty: taken
    };
    const Case cases[] = {
        {{"--wait", "30"}, "--wait goes with --queue"},
        {{"--wait", "120", "--output", "f"}, "--wait goes with --queue"},
        {{"--queue", "counter", "--wait", "30"}, ""},
        {{"--resend-uncertain"}, "--resend-uncertain and --uncertain-delivered go with --mail"},
        {{"--uncertain-delivered", "--output", "f"},
         "--resend-uncertain and --uncertain-delivered go with --mail"},
        {{"--mail", "c.csv", "--resend-uncertain"}, ""},
        {{"--mail", "c.csv", "--uncertain-delivered"}, ""},
        {{"--mail-log", "l"}, "--mail-settings, --mail-log and --dry-run go with --mail"},
        {{"--format", "csv"}, "--format goes with --list, --dry-run or --report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const ParsedCommandLine parsed = parse_command_line(c.args);
        const auto* error = std::get_if<UsageError>(&parsed);
        EXPECT_EQ(error != nullptr ? error->message : "", c.refusal);
    }
}

TEST(BatchCommandLine, OptionsAndTheirValues) {
    const ParsedCommandLine parsed =
        parse_command_line({"--tag=PAY BY FRIDAY", "--with-balance", "--start-at", "42", "--output",
                            "out.prn", "--pdf-dir=pdfs", "--dir", "/srv/shop", "--"});
    const auto* o = std::get_if<BatchOptions>(&parsed);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->tag_message, "PAY BY FRIDAY");
    EXPECT_TRUE(o->with_balance);
    EXPECT_EQ(o->start_at, 42u);
    EXPECT_EQ(o->output, "out.prn");
    EXPECT_EQ(o->pdf_dir, "pdfs");
    EXPECT_EQ(o->dir, "/srv/shop");
    EXPECT_FALSE(o->list);

    const ParsedCommandLine listing = parse_command_line({"--list", "--format", "csv"});
    ASSERT_TRUE(std::holds_alternative<BatchOptions>(listing));
    EXPECT_EQ(std::get<BatchOptions>(listing).format, RowFormat::csv);
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse_command_line({"--tag", "x", "--help"})));
    EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse_command_line({"--version"})));
}

// A tag typed at the console is code page 437 bytes; given in UTF-8 it becomes the same
// bytes, and 65 of them are allowed however many UTF-8 bytes they took.
TEST(BatchCommandLine, TagIsTakenInTheCodePage) {
    EXPECT_EQ(tag_in_code_page("Gr\xC3\xBC\xC3\x9F"
                               "e"),
              std::string("Gr\x81\xE1"
                          "e"));
    EXPECT_EQ(tag_in_code_page("\xE2\x98\xBA"),
              std::string("\x01"));  // the smiley: Ctrl-A types it
    // Glyphs whose byte the console takes as a key, never as a character: the heart (the
    // break), the arrow left (Esc), the inverse bullet (Backspace), the note (Enter), the
    // inverse circle (Ctrl-J), the bullet (the bell).
    const std::string arrow_between = std::string("A\xE2\x86\x90") + "B";
    for (const std::string& key_glyph :
         {std::string("\xE2\x99\xA5"), arrow_between, std::string("\xE2\x97\x98"),
          std::string("\xE2\x99\xAA"), std::string("\xE2\x97\x99"), std::string("\xE2\x80\xA2")})
        EXPECT_FALSE(tag_in_code_page(key_glyph).has_value()) << key_glyph;
    EXPECT_FALSE(tag_in_code_page("\xE2\x82\xAC").has_value());  // no euro in 437
    EXPECT_FALSE(tag_in_code_page("\xC3").has_value());          // cut short
    std::string umlauts;
    for (int i = 0; i < 65; ++i) umlauts += "\xC3\xBC";
    EXPECT_TRUE(std::holds_alternative<BatchOptions>(parse_command_line({"--tag", umlauts})));
    EXPECT_TRUE(std::holds_alternative<UsageError>(parse_command_line({"--tag", umlauts + "u"})));
}

TEST(BatchPdfNames, TrimmedAndSafe) {
    const struct {
        std::uint32_t record;
        std::string last, first, name;
    } cases[] = {
        {7, sim::fixed("SMITH", 18), sim::fixed("JOHN", 18), "7-SMITH-JOHN.pdf"},
        {12, sim::fixed("  O'NEIL", 18), sim::fixed("MARY ANN", 18), "12-O_NEIL-MARY_ANN.pdf"},
        {3, sim::fixed("../../etc", 18), sim::fixed("x/y", 18), "3-.._.._etc-x_y.pdf"},
        {4, std::string(18, '\0'), sim::fixed("\x81", 18), "4--_.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(pdf_file_name(c.record, c.last, c.first), c.name);
}

// ---- The statement, against the console program's pass

using Tx = sim::TransactionRecord;

struct BuildCase {
    const char* name;
    std::vector<Tx> transactions;
    std::string trailing;  // bytes after the last whole record
};

// The case as a test's parameter is shown: by its name, not its bytes.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

Tx purchase(const std::string& first, const std::string& last, int n) {
    return {first,
            last,
            std::to_string(10 + n) + ".25",
            "1.25",
            "0.50",
            n % 3 ? "0" : "4",
            std::to_string(n),
            n % 5 == 4 ? "CLEARED " + std::to_string(n) : "ITEM " + std::to_string(n),
            "R" + std::to_string(n)};
}

std::vector<BuildCase> build_cases() {
    const Tx other{"JANE", "DOE", "99", "9", "0", "10", "7", "GADGET", "B1"};
    std::vector<BuildCase> cases;
    cases.push_back(
        {"ordinary", {purchase("JOHN", "SMITH", 1), other, purchase("JOHN", "SMITH", 2)}, ""});
    cases.push_back({"last_record_someone_elses", {purchase("JOHN", "SMITH", 1), other}, ""});
    cases.push_back({"trailing_piece", {purchase("JOHN", "SMITH", 1), other}, "JOHN      "});
    cases.push_back({"no_transactions", {other}, ""});
    cases.push_back({"empty_file", {}, ""});
    cases.push_back({"short_piece_only", {}, "JOHN"});
    BuildCase page{"page_break_in_the_middle", {}, ""};
    for (int n = 1; n <= 50; ++n)
        page.transactions.push_back(purchase("JOHN", "SMITH", n * 5 % 4 ? n : n + 1));
    cases.push_back(page);
    // The 35th listed line is the last record: the totals come before the page break.
    BuildCase last35{"thirty_fifth_listed_is_the_last_record", {}, ""};
    Tx settled = purchase("JOHN", "SMITH", 1);
    settled.description = "CLEARED LAST MONTH";
    last35.transactions.push_back(settled);
    for (int n = 1; n <= 35; ++n) {
        Tx t = purchase("JOHN", "SMITH", n);
        t.description = "ITEM";
        last35.transactions.push_back(t);
    }
    cases.push_back(last35);
    // More records than the run hands on at a time: the statement goes on across the pieces.
    BuildCase many{"records_in_several_pieces", {}, ""};
    for (int n = 1; n <= 16000; ++n)
        many.transactions.push_back(n % 7 ? purchase("JOHN", "SMITH", n % 100) : other);
    cases.push_back(many);
    return cases;
}

class BuilderMatchesThePass : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuilderMatchesThePass, ByteForByte) {
    const BuildCase& c = GetParam();
    const sim::CustomerRecord john{"SMITH", "JOHN", "12 HIGH STREET", "SPRINGFIELD", "IL 62701"};
    std::string master;
    for (const Tx& t : c.transactions) master += t.bytes();
    master += c.trailing;

    // The console program, typing the whole name fields.
    sim::SimWorld w;
    w.files.write_file("names.dat", john.bytes());
    w.files.write_file("master.DAT", master);
    open_customer_file(w.session.customers);
    open_transaction_file(w.session.transactions);
    const Number count = w.session.transactions.record_count();
    const StatementRequest request{{sim::fixed("SMITH", 18), sim::fixed("JOHN", 18)}, "A TAG"};
    const std::optional<Customer> customer =
        find_customer(w.session.customers, w.session.customers.record_count(), request.names);
    ASSERT_TRUE(customer.has_value());
    TransactionAmounts amounts;
    run_statement_pass(w.session.engine, {w.session.transactions, count}, request, customer,
                       date_text(w.clock.today()), amounts, [] {});
    const std::string console_bytes = w.printer.bytes();
    ASSERT_FALSE(console_bytes.empty());

    // The month-end run, through its whole walk: all in memory, then spilled to a scratch file
    // in runs of two records.
    for (const std::size_t budget : {std::size_t{16} << 20, std::size_t{2 * 16}}) {
        sim::SimPrinter printer;
        PrinterSink sink{printer};
        std::ostringstream out;
        std::ostringstream err;
        BatchOptions options;
        options.tag_message = "A TAG";
        BatchIo io{w.files, w.clock, &sink, out,    err,
                   {},      {},      {},    budget, [] { return LinuxScratchFile::make(); }};
        EXPECT_EQ(run_batch(options, io).exit_code(), exit_code(ToolStatus::ok)) << err.str();
        EXPECT_EQ(printer.bytes(), console_bytes) << "budget " << budget;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BuilderMatchesThePass, ::testing::ValuesIn(build_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Many customers' statements are made on several threads, a few customers to a work, and one
// too large to hold whole on the run's thread between them: each statement is still the
// console's own, in file order, and none is left out or made twice.
TEST(BatchRun, EveryCustomersStatementInFileOrderWhateverTheThreads) {
    std::vector<sim::CustomerRecord> customers;
    std::string names;
    for (int c = 0; c < 200; ++c) {
        customers.push_back({"LAST" + std::to_string(c), "ANN", "1 MAIN ST", "TOWN", "ST 1"});
        names += customers.back().bytes();
    }
    std::string master;
    // The big customer's records come in pieces; the next customer waits for its own work.
    for (int n = 1; n <= 8000; ++n) master += purchase("ANN", "LAST70", n % 90).bytes();
    for (int c = 0; c < 200; ++c) {
        if (c % 9 == 5) continue;  // no transactions: a statement of no lines
        for (int n = 0; n < 1 + c % 3; ++n)
            master += purchase("ANN", "LAST" + std::to_string(c), n).bytes();
    }

    sim::SimWorld w;
    w.files.write_file("names.dat", names);
    w.files.write_file("master.DAT", master);
    open_customer_file(w.session.customers);
    open_transaction_file(w.session.transactions);
    const Number count = w.session.transactions.record_count();
    std::string console_bytes;
    for (const sim::CustomerRecord& c : customers) {
        const StatementRequest request{{sim::fixed(c.last_name, 18), sim::fixed(c.first_name, 18)},
                                       ""};
        const std::optional<Customer> customer =
            find_customer(w.session.customers, w.session.customers.record_count(), request.names);
        ASSERT_TRUE(customer.has_value()) << c.last_name;
        TransactionAmounts amounts;
        w.printer.clear_bytes();
        run_statement_pass(w.session.engine, {w.session.transactions, count}, request, customer,
                           date_text(w.clock.today()), amounts, [] {});
        console_bytes += w.printer.bytes();
    }

    sim::SimPrinter printer;
    PrinterSink sink{printer};
    std::ostringstream out;
    std::ostringstream err;
    BatchOptions options;
    BatchIo io{w.files, w.clock, &sink, out, err, {}, {}, {}, std::size_t{16} << 20, [] {
                   return LinuxScratchFile::make();
               }};
    EXPECT_EQ(run_batch(options, io).exit_code(), exit_code(ToolStatus::ok)) << err.str();
    EXPECT_EQ(printer.bytes().size(), console_bytes.size());
    EXPECT_TRUE(printer.bytes() == console_bytes);
}

// Entries come back customer by customer, each customer's in record order, whether they stayed
// in memory or went through runs on the scratch file.
TEST(RecordSort, CustomerByCustomerInRecordOrder) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> added;  // customer, record
    std::uint32_t seed = 7;
    for (std::uint32_t record = 1; record <= 3000; ++record) {
        seed = seed * 1103515245u + 12345u;
        added.emplace_back((seed >> 16) % 37, record);
    }
    for (const std::size_t budget :
         {std::size_t{1} << 24, std::size_t{100} * 16, std::size_t{9000 * 16}, std::size_t{1}}) {
        RecordSort sort(budget, [] { return LinuxScratchFile::make(); });
        for (const auto& [customer, record] : added)
            ASSERT_EQ(sort.add(customer, record).why(), "");
        ASSERT_EQ(sort.finish().why(), "");
        auto want = added;
        std::sort(want.begin(), want.end());
        std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
        const RecordSort::Entry* e = nullptr;
        for (;;) {
            ASSERT_EQ(sort.next(e).why(), "");
            if (e == nullptr) break;
            got.emplace_back(e->customer, e->record);
        }
        EXPECT_EQ(got, want) << "budget " << budget;
    }
    // A scratch file that cannot be made is said, not lost.
    RecordSort nowhere(1, []() -> Result<std::unique_ptr<ScratchFile>> {
        return failed("/tmp: No space left on device");
    });
    ASSERT_EQ(nowhere.add(1, 1).why(), "");
    EXPECT_EQ(nowhere.add(1, 2).why(), "/tmp: No space left on device");
}

// ---- The run around the statements: what it keeps and what it says after a stop

// One purchase of ANN `last`, the same size whatever the amounts.
std::string item(const std::string& last, const char* gross, const char* payment) {
    return Tx{"ANN", last, gross, "0", "0", payment, "1", "ITEM", "R1"}.bytes();
}

// A shop of `customers` customers, each with one purchase, printed on a simulated printer.
struct BatchShop {
    explicit BatchShop(int customers) {
        std::string names;
        std::string master;
        for (int i = 1; i <= customers; ++i) {
            const std::string last = "CUSTOMER" + std::to_string(i);
            names += sim::CustomerRecord{last, "ANN", "1 MAIN STREET", "TOWN", ""}.bytes();
            master += item(last, "10", "0");
        }
        files.write_file(customer_file_name, names);
        files.write_file(transaction_file_name, master);
    }

    // The exit status.
    int run(const BatchOptions& options = {}) {
        BatchIo io{files, clock, &sink, out, err, {}, {}, stop, sort_budget, scratch};
        return run_batch(options, io).exit_code();
    }

    // The statements' record numbers the printer got whole, in order.
    std::vector<int> printed() const {
        std::vector<int> records;
        const std::string& bytes = printer.bytes();
        for (std::size_t at = bytes.find("CUSTOMER"); at != std::string::npos;) {
            const std::size_t next = bytes.find("CUSTOMER", at + 1);
            // Whole: its form feed came before the next statement's name.
            if (bytes.find('\f', at) < next) records.push_back(std::stoi(bytes.substr(at + 8)));
            at = next;
        }
        return records;
    }

    sim::SimFiles files;
    sim::SimClock clock;
    sim::SimPrinter printer;
    PrinterSink sink{printer};
    std::ostringstream out;
    std::ostringstream err;
    std::function<int()> stop;  // the signal that asks the run to stop, or 0
    std::size_t sort_budget = std::size_t{16} << 20;
    ScratchMaker scratch = [] { return LinuxScratchFile::make(); };
};

// A scratch file whose reads fail from the `good`th on, as a disk that goes bad would.
class FailingScratch : public ScratchFile {
public:
    FailingScratch(std::unique_ptr<ScratchFile> file, int good)
        : file_(std::move(file)), good_(good) {}
    Outcome append(std::span<const std::uint8_t> bytes) override { return file_->append(bytes); }
    Outcome read_at(std::uint64_t offset, std::span<std::uint8_t> into) override {
        if (good_-- <= 0) return failed("/tmp: scratch file: Input/output error");
        return file_->read_at(offset, into);
    }

private:
    std::unique_ptr<ScratchFile> file_;
    int good_;
};

// A statement that cannot be made is named with the record it stops at, and none of it is
// printed; the run goes on with the next customer.
TEST(BatchRun, AFailedStatementIsNamedAndLeftOut) {
    for (const std::size_t budget : {std::size_t{16} << 20, std::size_t{1}}) {
        BatchShop shop(3);
        shop.sort_budget = budget;
        Tx bad{"ANN", "CUSTOMER2", "5", "1.5%", "0", "0", "1", "ITEM", "R2"};
        shop.files.write_file(transaction_file_name,
                              item("CUSTOMER1", "10", "0") + item("CUSTOMER2", "10", "0") +
                                  item("CUSTOMER3", "10", "0") + bad.bytes());
        EXPECT_EQ(shop.run(), exit_code(ToolStatus::findings));
        EXPECT_NE(shop.err.str().find("names.dat:2: CUSTOMER2 ANN: Type mismatch "
                                      "(master.DAT record 4)\n"),
                  std::string::npos)
            << shop.err.str();
        EXPECT_EQ(shop.printed(), (std::vector<int>{1, 3}));
    }
}

// The --start-at that the run names after the printer failed in statement `failing`, when the
// device may still hold `held` bytes of what it accepted.
TEST(BatchRun, ResumeNamesTheFirstStatementNotSurelyOnPaper) {
    BatchShop probe(6);
    ASSERT_EQ(probe.run(), exit_code(ToolStatus::ok));
    const std::size_t size = probe.printer.bytes().size() / 6;  // the statements are alike
    ASSERT_EQ(size * 6, probe.printer.bytes().size());
    struct Case {
        std::uint64_t held;
        int resume;
    };
    // The printer fails in the middle of statement 5.
    for (const Case c : {Case{0, 5}, Case{size / 2 - 1, 5}, Case{size / 2 + 1, 4},
                         Case{3 * size, 2}, Case{100 * size, 1}}) {
        BatchShop shop(6);
        shop.printer.hold(c.held);
        shop.printer.fail_write(static_cast<long>(4 * size + size / 2), PrinterCondition::fault);
        EXPECT_EQ(shop.run(), exit_code(ToolStatus::output_failed));
        const std::string err = shop.err.str();
        EXPECT_NE(err.find("printer: Device fault in the statement of names.dat record 5 "
                           "(CUSTOMER5 ANN); "),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("; resume with --start-at " + std::to_string(c.resume) + "\n"),
                  std::string::npos)
            << "held " << c.held << ": " << err;
        // Counted as printed: the statements handed over whole, and every byte handed over.
        EXPECT_NE(err.find("acctstmt-batch: 4 statements printed, 0 customers skipped, 0 failed, " +
                           std::to_string(4 * size + size / 2 - 1) + " bytes printed\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(shop.printed(), (std::vector<int>{1, 2, 3, 4}));
    }
}

// A read of the scratch file that fails while the statements are being made ends the run
// there, with the reason and where to go on: never a run that looks whole.
TEST(BatchRun, AScratchFileThatFailsInTheMergeEndsTheRun) {
    BatchShop shop(2000);
    shop.sort_budget = std::size_t{16} * 600;  // runs of 600 records, read back 64 at a time
    shop.scratch = []() -> Result<std::unique_ptr<ScratchFile>> {
        Result<std::unique_ptr<ScratchFile>> file = LinuxScratchFile::make();
        if (!file) return failed(file.why());
        return std::unique_ptr<ScratchFile>(
            std::make_unique<FailingScratch>(std::move(file.value()), 6));
    };
    EXPECT_EQ(shop.run(), exit_code(ToolStatus::unusable));
    const std::string err = shop.err.str();
    const std::vector<int> printed = shop.printed();
    ASSERT_FALSE(printed.empty());
    ASSERT_LT(printed.size(), 2000U);
    EXPECT_NE(err.find("acctstmt-batch: /tmp: scratch file: Input/output error; resume with "
                       "--start-at " +
                       std::to_string(printed.back() + 1) + "\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(std::to_string(printed.size()) + " statements printed"), std::string::npos)
        << err;
}

// A record rewritten in place between the walk and its statement (the same length, another
// customer's names): the run stops there with the reason, and no statement of the one it was
// made for carries another's transaction, or is made of another's record.
TEST(BatchRun, ARecordRewrittenAfterTheWalkStopsTheRun) {
    const std::size_t length = transaction_layout.record_length;
    struct Case {
        const char* file;
        std::uint64_t at;  // the offset of the read that rewrites, the how many-th read there
        int nth;
        std::string said;
    };
    for (const Case& c :
         {Case{transaction_file_name, length, 1,
               "master.DAT changed while the run went: record 2 no longer holds the transaction "
               "of the customer it held when the run began"},
          Case{customer_file_name, 0, 2,
               "names.dat changed while the run went: record 1 no longer holds the customer it "
               "held when the run began"}}) {
        BatchShop shop(3);
        int reads = 0;
        shop.files.on_read([&](std::string_view name, std::uint64_t offset) {
            if (name != c.file || offset != c.at || ++reads != c.nth) return;
            std::string bytes = shop.files.read_file(c.file);
            if (std::string_view(c.file) == transaction_file_name)
                bytes.replace(length, length, item("CUSTOMER3", "99", "0"));
            else
                bytes.replace(0, customer_layout.record_length,
                              sim::CustomerRecord{"SOMEONE", "ELSE", "", "", ""}.bytes());
            shop.files.write_file(c.file, bytes);
        });
        EXPECT_EQ(shop.run(), exit_code(ToolStatus::output_failed)) << c.file;
        EXPECT_NE(shop.err.str().find(c.said), std::string::npos) << shop.err.str();
        EXPECT_EQ(shop.printer.bytes().find("99.00"), std::string::npos) << c.file;
        EXPECT_EQ(shop.printer.bytes().find("SOMEONE"), std::string::npos) << c.file;
    }
}

// A journal in memory, as the run writes it.
class MemoryJournal : public AppendFile {
public:
    Outcome append(std::string_view line) override {
        text += line;
        return {};
    }
    std::string text;
};

// The same command after a printer failure: the statements that may not have reached the
// paper are printed again, said so, and none before them; the run then finishes.
TEST(BatchRun, AContinuePrintsAgainWhatMayNotBeOnPaper) {
    BatchShop probe(6);
    ASSERT_EQ(probe.run(), exit_code(ToolStatus::ok));
    const std::size_t size = probe.printer.bytes().size() / 6;
    MemoryJournal journal;
    const auto run_with_journal = [&journal](BatchShop& shop) {
        Result<Journal> past = Journal::read(journal.text);
        EXPECT_TRUE(past) << past.why();
        JournalIo j{past.value(), plan_run({}, past.value(), {2026, 12, 21}),
                    "journal",    &journal,
                    "boot",       "mark"};
        if (j.plan.kind == RunPlan::Kind::begin) j.past = Journal();
        BatchIo io{shop.files, shop.clock, &shop.sink, shop.out,         shop.err,
                   {},         {},         shop.stop,  shop.sort_budget, shop.scratch};
        io.journal = &j;
        return run_batch({}, io).exit_code();
    };
    // The printer fails in statement 5 and may still hold a statement and a half.
    BatchShop first(6);
    first.printer.hold(size + size / 2);
    first.printer.fail_write(static_cast<long>(4 * size + size / 2), PrinterCondition::fault);
    EXPECT_EQ(run_with_journal(first), exit_code(ToolStatus::output_failed));
    EXPECT_EQ(first.printed(), (std::vector<int>{1, 2, 3, 4}));
    BatchShop second(6);
    EXPECT_EQ(run_with_journal(second), exit_code(ToolStatus::ok));
    EXPECT_EQ(second.printed(), (std::vector<int>{3, 4, 5, 6}));
    const std::string err = second.err.str();
    EXPECT_NE(err.find("continuing the run of 2026-12-21 12:00: 2 of 6 delivered"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("names.dat:3: CUSTOMER3 ANN: printed again: it may not have reached the "
                       "paper before the last stop"),
              std::string::npos)
        << err;
    EXPECT_NE(journal.text.rfind("\tend\t0\n"), std::string::npos);
    // Finished: the same command sends nothing more.
    BatchShop third(6);
    EXPECT_EQ(run_with_journal(third), exit_code(ToolStatus::ok));
    EXPECT_TRUE(third.printer.bytes().empty());
}

// --report holds a part of the shop's customers at a time: the same report whatever the part,
// repeated names once at their first record, the states of a stopped run's customers.
TEST(BatchRun, TheReportIsTheSameReadInParts) {
    BatchShop shop(7);
    // Customer 5 has the names of customer 2: one customer, at record 2.
    const std::string again = sim::CustomerRecord{"CUSTOMER2", "ANN", "", "", ""}.bytes();
    std::string names = shop.files.read_file(customer_file_name);
    names.replace(4 * customer_layout.record_length, customer_layout.record_length, again);
    shop.files.write_file(customer_file_name, names);
    MemoryJournal journal;
    Result<Journal> none = Journal::read(journal.text);
    ASSERT_TRUE(none);
    JournalIo first{
        Journal(), plan_run({}, none.value(), {2026, 12, 21}), "journal", &journal, "boot", "mark"};
    shop.printer.fail_write(1500, PrinterCondition::fault);
    BatchIo io{shop.files, shop.clock, &shop.sink, shop.out, shop.err};
    io.journal = &first;
    ASSERT_EQ(run_batch({}, io).exit_code(), exit_code(ToolStatus::output_failed));
    std::vector<std::string> reports;
    for (const std::size_t part :
         {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{100}}) {
        const Result<Journal> past =
            Journal::read(TextInPieces::of(journal.text), JournalNeed::run);
        ASSERT_TRUE(past) << past.why();
        JournalIo j{
            past.value(), {}, "journal", nullptr, "boot", "mark", TextInPieces::of(journal.text)};
        std::ostringstream out;
        std::ostringstream err;
        BatchIo report{shop.files, shop.clock, nullptr, out, err};
        report.journal = &j;
        report.report_part = part;
        BatchOptions options;
        options.report = true;
        options.format = RowFormat::csv;
        EXPECT_EQ(run_batch(options, report).exit_code(), exit_code(ToolStatus::ok)) << err.str();
        reports.push_back(out.str() + err.str());
    }
    EXPECT_NE(reports[0].find("\r\n1,CUSTOMER1,ANN,printer,delivered,"), std::string::npos)
        << reports[0];
    EXPECT_EQ(reports[0].find("\r\n5,"), std::string::npos) << "a repeated pair listed twice";
    EXPECT_NE(reports[0].find("is unfinished: "), std::string::npos) << reports[0];
    for (const std::string& r : reports) EXPECT_EQ(r, reports[0]);
}

TEST(BatchRun, AStopDuringAPrinterWaitIsAStopNotAPrinterFault) {
    BatchShop shop(3);
    // The break arrives while the printer is waited for, and the write gives up.
    shop.printer.fail_all_writes(PrinterCondition::timed_out);
    shop.stop = [&shop] { return shop.printer.write_attempts() > 0 ? SIGINT : 0; };
    EXPECT_EQ(shop.run(), 128 + SIGINT);
    EXPECT_EQ(shop.err.str(),
              "acctstmt-batch: stopped; resume with --start-at 1\n"
              "acctstmt-batch: 0 statements printed, 0 customers skipped, 0 failed, 0 bytes "
              "printed\n");
}

TEST(BatchRun, APrinterThatIsNotThereIsSaidBeforeAnythingIsMade) {
    BatchShop shop(3);
    shop.printer.fail_open(1, PrinterCondition::unavailable);
    EXPECT_EQ(shop.run(), exit_code(ToolStatus::output_failed));
    EXPECT_EQ(shop.err.str(), "acctstmt-batch: printer: Device unavailable\n");
    EXPECT_EQ(shop.printer.write_attempts(), 0);
}

TEST(BatchRun, WithBalanceSkipsBalancesThatPrintAsZero) {
    BatchShop shop(0);
    const auto customer = [](const char* last) {
        return sim::CustomerRecord{last, "ANN", "", "", ""}.bytes();
    };
    shop.files.write_file(customer_file_name, customer("PAID") + customer("ZERO") +
                                                  customer("CENT") + customer("OWES"));
    shop.files.write_file(transaction_file_name,
                          item("PAID", "10", "10.001") + item("ZERO", "10", "10") +
                              item("CENT", "10", "9.996") + item("OWES", "10", "9.99"));
    BatchOptions options;
    options.with_balance = true;
    EXPECT_EQ(shop.run(options), exit_code(ToolStatus::ok));
    const std::string& bytes = shop.printer.bytes();
    EXPECT_EQ(bytes.find("PAID"), std::string::npos);  // -0.00
    EXPECT_EQ(bytes.find("ZERO"), std::string::npos);  // 0.00
    EXPECT_EQ(bytes.find("CENT"), std::string::npos);  // 0.004: 0.00
    EXPECT_NE(bytes.find("OWES"), std::string::npos);  // 0.01
    EXPECT_NE(shop.err.str().find("1 statement printed, 3 customers skipped"), std::string::npos)
        << shop.err.str();
}

}  // namespace
