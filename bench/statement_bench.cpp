// The statement pass against the floor its read rule allows, on the same files in the same run.
//
//   statement_bench [benchmark options] DIR...
//
// Each DIR holds a names.dat and a master.DAT made by gen_data. For each DIR:
//   floor/N   a plain loop: one pread of 132 bytes per record and a compare of the two names
//   pass/N    the program's statement pass (headless console, printer bytes counted only)
//   lookup/N  the customer lookup that comes before it
// N is the number of transaction records, then the directory's name. The counter `per_record`
// is the time per record.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench_platform.hpp"
#include "control/session.hpp"
#include "data/customer_file.hpp"
#include "data/transaction_file.hpp"
#include "output/statement_pass.hpp"
#include "system/linux_files.hpp"

namespace {

using namespace acctstmt;

// These must match the names gen_data gives its chosen customer; otherwise the lookup finds nobody
// and the pass cannot run.
constexpr const char* chosen_last = "QUARTERMAINE";
constexpr const char* chosen_first = "ELEANOR";

// Set by fail() and read at the end of main, where it becomes the exit status.
bool any_failure = false;

// What the plain loop finds: the customer's records, and how many of them are listed.
struct FloorResult {
    long matches = 0;
    long listed = 0;
};

// Reads records by position, so record 2 starts at byte 264. The first name is at offset 0 and the
// last name at 18. Only the letters of each name are compared, not the blanks after them.
FloorResult floor_scan(int fd, std::int64_t records) {
    FloorResult r;
    const std::size_t last_len = std::strlen(chosen_last);
    const std::size_t first_len = std::strlen(chosen_first);
    unsigned char rec[132];
    for (std::int64_t n = 0; n < records; ++n) {
        const ssize_t got = ::pread(fd, rec, sizeof rec, static_cast<off_t>(n) * 132);
        if (got != static_cast<ssize_t>(sizeof rec)) throw std::runtime_error("short read");
        if (std::memcmp(rec + 18, chosen_last, last_len) == 0 &&
            std::memcmp(rec, chosen_first, first_len) == 0) {
            ++r.matches;
            // The description starts at 18 + 18 + 4 * 10 + 5 = 81. A settled record counts as a
            // match but not as listed.
            if (std::memcmp(rec + 81, "CLEARED", 7) != 0) ++r.listed;
        }
    }
    return r;
}

// Everything start-up leaves behind, and the typed names, set up once per data set.
struct Fixture {
    explicit Fixture(const std::string& dir_) : dir(dir_) {}

    // The order of these members matters, as they are built from top to bottom: files needs dir,
    // and platform needs the five objects above it. The session comes later and so is destroyed
    // before them.
    std::string dir;
    LinuxFiles files{dir};
    bench::CountingPrinter printer;
    bench::HeadlessTerminal terminal;
    bench::FixedClock clock;
    bench::QuietProcess process;
    Platform platform{files, printer, terminal, clock, process};
    std::unique_ptr<Session> session;
    Number customer_count = 0;
    Number transaction_count = 0;
    StatementRequest request;
    TransactionAmounts amounts;
    std::int64_t records = 0;
    FloorResult expected;

    // Must run before the benchmarks, which use the open session and the counts. Failures leave as
    // exceptions, which main turns into exit status 1.
    void start() {
        session = std::make_unique<Session>(platform);
        open_customer_file(session->customers);
        customer_count = session->customers.record_count();
        open_transaction_file(session->transactions);
        transaction_count = session->transactions.record_count();
        request.names = {chosen_last, chosen_first};
        records = static_cast<std::int64_t>(transaction_count);

        const int fd = ::open((dir + "/master.DAT").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("cannot open master.DAT in " + dir);
        // The plain loop's counts become the reference for bm_floor and bm_pass. This also reads
        // all the records once before any timing.
        expected = floor_scan(fd, records);
        ::close(fd);
    }
};

void fail(benchmark::State& state, const std::string& why) {
    // The flag is needed beside SkipWithError so that main can return a failing status after the
    // remaining benchmarks have run.
    any_failure = true;
    state.SkipWithError(why.c_str());
}

void per_record(benchmark::State& state, std::int64_t records) {
    // The rate flag multiplies by the iterations and divides by the time, and kInvert turns
    // records per second into seconds per record. One million records in 0.5 s per iteration is 2
    // million a second, shown as 0.5 microseconds.
    state.counters["per_record"] = benchmark::Counter(
        static_cast<double>(records),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * records);
}

void bm_floor(benchmark::State& state, Fixture* fx) {
    const std::string path = fx->dir + "/master.DAT";
    // Opened outside the timed loop, so that only the reads and compares are measured.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(state, "cannot open " + path);
    FloorResult r;
    for (auto _ : state) {
        r = floor_scan(fd, fx->records);
        benchmark::DoNotOptimize(std::as_const(r));
    }
    ::close(fd);
    if (r.matches != fx->expected.matches) return fail(state, "floor found a different count");
    per_record(state, fx->records);
}

void bm_pass(benchmark::State& state, Fixture* fx) {
    Session& session = *fx->session;
    // The lookup is done once, before timing, because bm_lookup measures it separately.
    const std::optional<Customer> customer =
        find_customer(session.customers, fx->customer_count, fx->request.names);
    if (!customer) return fail(state, "the chosen customer is not in names.dat");
    std::uint64_t bytes = 0;
    int listed_lines = 0;
    try {
        for (auto _ : state) {
            // Totals and printer count start afresh in each iteration, so bytes is the output of
            // one pass and not a growing sum.
            fx->amounts.clear_for_run();
            fx->printer.reset();
            listed_lines = run_statement_pass(
                session.engine, {session.transactions, fx->transaction_count}, fx->request,
                customer, date_text(fx->session->platform.clock.today()), fx->amounts, [] {});
            bytes = fx->printer.count();
            // GCC 12 loses the value under the read-write form of DoNotOptimize.
            benchmark::DoNotOptimize(std::as_const(bytes));
        }
    } catch (const RuntimeFailure& f) {
        return fail(state, "the pass failed with " + std::to_string(code(f.number())) + " at " +
                               std::string(f.step()));
    }
    // A pass that left out records would look fast, so its time counts only if it lists as many
    // lines as the plain loop found. The check sees the last iteration's value.
    if (listed_lines != fx->expected.listed)
        return fail(state, "the pass listed " + std::to_string(listed_lines) + " lines, not " +
                               std::to_string(fx->expected.listed));
    if (bytes == 0) return fail(state, "the pass printed nothing");
    per_record(state, fx->records);
    state.counters["listed"] = static_cast<double>(listed_lines);
    state.counters["printer_bytes"] = static_cast<double>(bytes);
}

void bm_lookup(benchmark::State& state, Fixture* fx) {
    Session& session = *fx->session;
    std::optional<Customer> customer;
    for (auto _ : state) {
        customer = find_customer(session.customers, fx->customer_count, fx->request.names);
        benchmark::ClobberMemory();
    }
    if (!customer) return fail(state, "the chosen customer is not in names.dat");
    // The time is divided by the whole customer count, wherever in the file the chosen customer
    // stands.
    per_record(state, static_cast<std::int64_t>(fx->customer_count));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The benchmarks keep plain pointers to the fixtures. Holding each by unique_ptr keeps its
    // address fixed while the vector grows, and the vector must live until the benchmarks have
    // run.
    std::vector<std::unique_ptr<Fixture>> fixtures;
    for (int i = 1; i < argc; ++i) {
        // Initialize has already taken out the options it knows, so anything left that begins with
        // "-" is an error.
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "statement_bench: unknown option %s\n", argv[i]);
            return 2;
        }
        // The resolved path has no trailing slash, which the name below relies on: "/data/big/"
        // becomes "/data/big" and gives "big".
        char* real = ::realpath(argv[i], nullptr);
        if (!real) {
            std::fprintf(stderr, "statement_bench: no directory %s\n", argv[i]);
            return 2;
        }
        fixtures.push_back(std::make_unique<Fixture>(real));
        std::free(real);
    }
    if (fixtures.empty()) {
        std::fprintf(stderr, "usage: statement_bench [benchmark options] DIR...\n");
        return 2;
    }
    for (auto& fx : fixtures) {
        try {
            fx->start();
        } catch (const RuntimeFailure& f) {
            // The step is printed with its length, so it need not end in a null byte.
            std::fprintf(stderr, "statement_bench: %s: failure %d at %.*s\n", fx->dir.c_str(),
                         code(f.number()), static_cast<int>(f.step().size()), f.step().data());
            return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "statement_bench: %s: %s\n", fx->dir.c_str(), e.what());
            return 1;
        }
        // Gives for example "1000000/big", which follows "floor/", "pass/" or "lookup/".
        const std::string n =
            std::to_string(fx->records) + "/" + fx->dir.substr(fx->dir.find_last_of('/') + 1);
        benchmark::RegisterBenchmark(("floor/" + n).c_str(), bm_floor, fx.get())
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("pass/" + n).c_str(), bm_pass, fx.get())
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("lookup/" + n).c_str(), bm_lookup, fx.get())
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return any_failure ? 1 : 0;
}
