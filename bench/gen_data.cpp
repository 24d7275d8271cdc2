// Writes a large, deterministic pair of data files (names.dat, master.DAT) for the benchmarks:
// a customer file of many customers and a transaction file in which one chosen customer's
// records are spread evenly among everybody else's.
//
//   gen_data [--customers N] [--transactions N] [--chosen N] [--seed S] [--distinct] DIR
//
// With --distinct every customer's names are its own (a number after the first name) and each
// transaction belongs to a customer picked at random; without it the names repeat, drawn from
// short lists.
//
// Prints the chosen customer's last and first name, one per line, so that scripts can type
// them.

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/command_line.hpp"

namespace {

// put_text does not check where the record ends, so the field widths must add up to these lengths:
// 18 + 18 + 30 + 30 + 10 + 12 + 1 + 10 + 4 = 133 for a customer, and 18 + 18 + 4 * 10 + 5 + 30 + 1
// + 10 + 10 = 132 for a transaction.
constexpr std::size_t customer_length = 133;
constexpr std::size_t transaction_length = 132;

// statement_bench has its own copy of both names and searches the generated files for them, so the
// two copies must stay the same.
constexpr const char* chosen_last = "QUARTERMAINE";
constexpr const char* chosen_first = "ELEANOR";

// splitmix64: small, fast and the same on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // Each call moves the state on by a fixed step and mixes a copy of it. One draw more or fewer
    // anywhere therefore shifts all later values, and with them the rest of the files.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must not be 0, because of the division; main refuses zero customers for
    // that reason among others.
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    template <std::size_t N>
    const char* pick(const char* const (&list)[N]) {
        return list[below(N)];
    }

private:
    std::uint64_t state_;
};

const char* const last_names[] = {
    "SMITH",    "JOHNSON",    "WILLIAMS",     "BROWN",     "JONES",    "GARCIA",   "MILLER",
    "DAVIS",    "RODRIGUEZ",  "MARTINEZ",     "HERNANDEZ", "LOPEZ",    "GONZALEZ", "WILSON",
    "ANDERSON", "THOMAS",     "TAYLOR",       "MOORE",     "JACKSON",  "MARTIN",   "LEE",
    "PEREZ",    "THOMPSON",   "WHITE",        "HARRIS",    "SANCHEZ",  "CLARK",    "RAMIREZ",
    "LEWIS",    "ROBINSON",   "WALKER",       "YOUNG",     "ALLEN",    "KING",     "WRIGHT",
    "SCOTT",    "TORRES",     "NGUYEN",       "HILL",      "FLORES",   "GREEN",    "ADAMS",
    "NELSON",   "BAKER",      "HALL",         "RIVERA",    "CAMPBELL", "MITCHELL", "CARTER",
    "ROBERTS",  "QUARTERMAN", "QUARTERMAINE", "QUAID",     "QUINN",    "SMIRNOFF", "SMITHSON",
};
const char* const first_names[] = {
    "JAMES",  "MARY",      "ROBERT",  "PATRICIA", "JOHN",     "JENNIFER", "MICHAEL", "LINDA",
    "DAVID",  "ELIZABETH", "WILLIAM", "BARBARA",  "RICHARD",  "SUSAN",    "JOSEPH",  "JESSICA",
    "THOMAS", "SARAH",     "CHARLES", "KAREN",    "ELEANORA", "ELLEN",    "ELEANOR", "JOAN",
    "JO",     "NANCY",     "DANIEL",  "LISA",     "MATTHEW",  "BETTY",    "ANTHONY", "MARGARET",
};
const char* const streets[] = {"MAIN ST",  "OAK AVE", "ELM ST",    "PARK RD",  "MAPLE DR",
                               "CEDAR LN", "HILL RD", "LAKE VIEW", "RIVER RD", "MILL WAY"};
const char* const towns[] = {"SPRINGFIELD", "FAIRVIEW", "RIVERSIDE",  "GREENVILLE", "FRANKLIN",
                             "CLINTON",     "MADISON",  "GEORGETOWN", "SALEM",      "ASHLAND"};
const char* const items[] = {"WIDGET",        "GASKET SET",     "HINGE, BRASS", "PAINT 1 GAL",
                             "LUMBER 2X4",    "NAILS 5 LB",     "DOOR KNOB",    "FAUCET",
                             "LIGHT FIXTURE", "SHELF BRACKET",  "WINDOW PANE",  "GARDEN HOSE",
                             "DRILL BITS",    "EXTENSION CORD", "PADLOCK",      "SANDPAPER"};

// A field: left-aligned text, blank-filled to its width, never longer.
void put_text(std::vector<char>& rec, std::size_t& at, std::size_t width, std::string_view text) {
    // Text longer than the field is cut off. As each byte of the field is written, nothing of the
    // previous record shows through when the callers use one vector again and again.
    for (std::size_t i = 0; i < width; ++i) rec[at + i] = i < text.size() ? text[i] : ' ';
    at += width;
}

// An amount as the old data entry wrote it: right-aligned with two decimals.
std::string amount_text(std::uint64_t cents, bool negative = false) {
    char buf[32];
    // Whole-number arithmetic keeps the cents exact: 1205 splits into 12 and 05, giving "12.05",
    // which then gets five blanks in front to fill 10 columns. A minus sign takes up one of those
    // columns.
    std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%02" PRIu64, negative ? "-" : "", cents / 100,
                  cents % 100);
    std::string s(buf);
    if (s.size() < 10) s.insert(0, 10 - s.size(), ' ');
    return s;
}

// Customer n's own names under --distinct: never the chosen customer's.
std::pair<const char*, std::string> distinct_names(std::uint64_t n) {
    // Seeding from n alone gives customer n the same names in both files without a stored table,
    // and takes no draws from the run's own generator.
    Random r(n * 0x9E3779B97F4A7C15ull + 7);
    const char* last = r.pick(last_names);
    // The number is the one write_names also stores in the customer's record, so n = 0 ends in 1.
    // The longest listed first name has 9 letters, so the cut at 10 leaves them whole.
    const std::string first =
        std::string(r.pick(first_names)).substr(0, 10) + " " + std::to_string(n + 1);
    return {last, first};
}

std::string right(std::string s, std::size_t width) {
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

void customer_record(std::vector<char>& rec, Random& rnd, const char* last, const char* first,
                     std::uint64_t n) {
    std::size_t at = 0;
    // The last name comes first here, but in a transaction record the first name does.
    put_text(rec, at, 18, last);
    put_text(rec, at, 18, first);
    put_text(rec, at, 30, std::to_string(1 + rnd.below(9999)) + " " + rnd.pick(streets));
    put_text(rec, at, 30, rnd.pick(towns));
    put_text(rec, at, 10, "ST " + std::to_string(10000 + rnd.below(89999)));
    put_text(rec, at, 12, "555-" + std::to_string(1000 + rnd.below(8999)));
    put_text(rec, at, 1, rnd.below(4) == 0 ? "N" : "Y");
    put_text(rec, at, 10, right(std::to_string(n), 10));
    put_text(rec, at, 4, "\r\n  ");
}

// One transaction of the given customer: mostly purchases, some payments, some settled ones,
// and the odd blank amount field.
void transaction_record(std::vector<char>& rec, Random& rnd, const char* last, const char* first,
                        std::uint64_t n) {
    std::size_t at = 0;
    put_text(rec, at, 18, first);
    put_text(rec, at, 18, last);
    // One draw from 0 to 99 picks the kind: 0 to 69 a purchase, 70 to 91 a payment, 92 to 97
    // settled, 98 and 99 a refund.
    const std::uint64_t kind = rnd.below(100);
    std::string gross, tax, delivery, payment, qty, desc;
    if (kind < 70) {  // a purchase
        // net is 100 to 99999 cents, and the 7 percent tax is rounded down. A net of 1050 gives a
        // tax of 73, and without delivery a gross of 1123, written as 11.23.
        const std::uint64_t net = 100 + rnd.below(99900);
        const std::uint64_t t = net * 7 / 100;
        const std::uint64_t d = rnd.below(3) == 0 ? 500 + rnd.below(2000) : 0;
        gross = amount_text(net + t + d);
        tax = amount_text(t);
        delivery = d ? amount_text(d) : std::string(10, ' ');
        // About one purchase in five is paid in part; the draw stays below net, so it never covers
        // the gross amount.
        payment = rnd.below(5) == 0 ? amount_text(rnd.below(net)) : amount_text(0);
        // The inner draw picks the range first: about one time in ten the quantity is 1 to 999,
        // otherwise 1 to 12.
        qty = right(std::to_string(1 + rnd.below(rnd.below(10) == 0 ? 999 : 12)), 5);
        desc = rnd.pick(items);
    } else if (kind < 92) {  // a payment
        // Blanks rather than 0.00, so that a reader of the file also meets amount fields without a
        // number.
        gross = std::string(10, ' ');
        tax = std::string(10, ' ');
        delivery = std::string(10, ' ');
        payment = amount_text(100 + rnd.below(50000));
        qty = right("0", 5);
        desc = "PAYMENT - THANK YOU";
    } else if (kind < 98) {  // settled
        const std::uint64_t g = 100 + rnd.below(20000);
        gross = amount_text(g);
        tax = amount_text(0);
        delivery = amount_text(0);
        payment = amount_text(g);
        qty = right(std::to_string(1 + rnd.below(5)), 5);
        // The floor loop in statement_bench looks for CLEARED at offset 81, where this field
        // begins, and does not count such records as listed. The word and the widths before it
        // must agree with that test.
        desc = std::string("CLEARED ") + rnd.pick(items);
    } else {  // a refund
        gross = amount_text(0);
        tax = amount_text(0);
        delivery = amount_text(0);
        payment = amount_text(100 + rnd.below(5000), true);
        qty = right("1", 5);
        desc = "REFUND";
    }
    put_text(rec, at, 10, gross);
    put_text(rec, at, 10, tax);
    put_text(rec, at, 10, delivery);
    put_text(rec, at, 10, payment);
    put_text(rec, at, 5, qty);
    put_text(rec, at, 30, desc);
    put_text(rec, at, 1, rnd.below(2) ? "A" : "B");
    // The remainder keeps the number at six digits, 100000 to 999999: record 1 gets INV100001, and
    // record 900000 gets INV100000.
    put_text(rec, at, 10, "INV" + std::to_string(100000 + n % 900000));
    char date[16];
    // Days stop at 28 so that each date exists in any month, February included. Years run from
    // 2020 to 2026.
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", static_cast<int>(1 + rnd.below(12)),
                  static_cast<int>(1 + rnd.below(28)), static_cast<int>(2020 + rnd.below(7)));
    put_text(rec, at, 10, date);
}

bool parse_count(const char* text, std::uint64_t& out) {
    char* end = nullptr;
    // strtoull reports overflow through errno, which it does not clear on success, so it is
    // cleared first. An empty text leaves end at text, and "12x" leaves it at the x; both are
    // refused, and out keeps its old value.
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') return false;
    out = v;
    return true;
}

int usage() {
    std::fprintf(
        stderr,
        "usage: gen_data [--customers N] [--transactions N] [--chosen N] [--seed S] [--distinct] "
        "DIR\n");
    return 2;
}

class Writer {
public:
    // A failed open is reported here and leaves f_ null. write() then does nothing, so callers ask
    // ok() before they generate records.
    Writer(const std::string& path) : path_(path), f_(std::fopen(path.c_str(), "wb")) {
        if (!f_)
            std::fprintf(stderr, "gen_data: cannot create %s: %s\n", path.c_str(),
                         std::strerror(errno));
    }
    ~Writer() {
        if (f_) std::fclose(f_);
    }
    bool ok() const { return f_ != nullptr && !failed_; }
    void write(const std::vector<char>& rec) {
        // A short write is only remembered; finish() reports it once, however many records follow.
        if (f_ && std::fwrite(rec.data(), 1, rec.size(), f_) != rec.size()) failed_ = true;
    }
    bool finish() {
        if (!f_) return false;
        // fwrite buffers, so a full disk may show only when fclose writes out the rest. Success
        // therefore needs both the writes and the close. f_ is cleared next so that the destructor
        // does not close the file again.
        const bool closed = std::fclose(f_) == 0;
        f_ = nullptr;
        if (!closed || failed_) {
            std::fprintf(stderr, "gen_data: cannot write %s\n", path_.c_str());
            return false;
        }
        return true;
    }

private:
    std::string path_;
    std::FILE* f_;
    bool failed_ = false;
};

// What to make.
struct Settings {
    std::uint64_t customers = 100000;
    std::uint64_t transactions = 1000000;
    std::uint64_t chosen = 1000;
    std::uint64_t seed = 1;
    bool distinct = false;
    std::string dir;
    // The chosen customer stands at three quarters of the customer file, behind decoys whose
    // names share its prefixes, so that the lookup has to read and compare to get there.
    std::uint64_t chosen_at() const { return customers * 3 / 4; }
};

bool write_names(const Settings& s, Random& rnd) {
    Writer names(s.dir + "/names.dat");
    if (!names.ok()) return false;
    std::vector<char> crec(customer_length);
    for (std::uint64_t n = 0; n < s.customers; ++n) {
        // With the default 100000 customers this is index 75000, stored as number 75001. With a
        // single customer it is index 0.
        if (n == s.chosen_at())
            customer_record(crec, rnd, chosen_last, chosen_first, n + 1);
        else if (s.distinct) {
            const auto [last, first] = distinct_names(n);
            customer_record(crec, rnd, last, first.c_str(), n + 1);
        } else {
            const char* last = rnd.pick(last_names);
            const char* first = rnd.pick(first_names);
            // Comparing 7 letters also catches ELEANORA, whose name begins with the chosen one.
            // Other near names, such as ELEANOR QUARTERMAN, stay as decoys.
            if (std::strcmp(last, chosen_last) == 0 && std::strncmp(first, chosen_first, 7) == 0)
                first = "ELLEN";
            customer_record(crec, rnd, last, first, n + 1);
        }
        names.write(crec);
    }
    return names.finish();
}

bool write_transactions(const Settings& s, Random& rnd) {
    Writer master(s.dir + "/master.DAT");
    if (!master.ok()) return false;
    std::vector<char> trec(transaction_length);
    // Record n is the chosen customer's when it is the k-th of `chosen` evenly spaced slots.
    std::uint64_t slots_done = 0;
    auto slot_position = [&](std::uint64_t k) {
        // Each slot sits about half a step into its share of the file. By default the step is
        // 1000, giving records 500, 1500 and so on to 999500; 4 slots in 10 records fall at 1, 3,
        // 6 and 8. With none chosen the result lies past the last record.
        return s.chosen == 0 ? s.transactions
                             : (k * s.transactions) / s.chosen + (s.transactions / s.chosen) / 2;
    };
    std::uint64_t next_slot = slot_position(0);
    for (std::uint64_t n = 0; n < s.transactions; ++n) {
        // main refuses more chosen records than transactions, so slot positions rise by at least 1
        // and lie inside the file. Without that, n could pass a slot and the count would fall
        // short.
        if (slots_done < s.chosen && n == next_slot) {
            transaction_record(trec, rnd, chosen_last, chosen_first, n + 1);
            next_slot = slot_position(++slots_done);
        } else if (s.distinct) {
            std::uint64_t who = rnd.below(s.customers);
            // A random hit on the chosen customer moves to the next one. The remainder handles the
            // end of the file: with 4 customers the chosen index is 3, and the next is 0.
            if (who == s.chosen_at()) who = (who + 1) % s.customers;
            const auto [last, first] = distinct_names(who);
            transaction_record(trec, rnd, last, first.c_str(), n + 1);
        } else {
            const char* last = rnd.pick(last_names);
            const char* first = rnd.pick(first_names);
            // Never the chosen customer by chance: the counts must be exact.
            if (std::strcmp(last, chosen_last) == 0 && std::strncmp(first, chosen_first, 7) == 0)
                first = "ELLEN";
            transaction_record(trec, rnd, last, first, n + 1);
        }
        master.write(trec);
    }
    return master.finish();
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    const auto count = [](std::uint64_t& into) {
        // The setter writes through a reference into s, so s must outlive the table. A non-empty
        // result tells the reader that the value was refused.
        return [&into](const std::string& v) {
            return parse_count(v.c_str(), into) ? "" : "a whole number, please";
        };
    };
    const std::vector<acctstmt::OptionRow> table{
        {"--customers", "", true, count(s.customers)},
        {"--transactions", "", true, count(s.transactions)},
        {"--chosen", "", true, count(s.chosen)},
        {"--seed", "", true, count(s.seed)},
        {"--distinct", "", false, acctstmt::set_flag(s.distinct)},
    };
    const acctstmt::ReadCommandLine read =
        acctstmt::read_command_line({argv + 1, argv + argc}, table);
    // Help and version requests also land here, and end with the usage text and status 2.
    if (read.instead || read.operands.size() != 1 || s.customers == 0 || s.chosen > s.transactions)
        return usage();
    s.dir = read.operands[0];
    Random rnd(s.seed);
    // Both writers draw from the same generator, names first, so a change in the customer file's
    // draws changes the transactions too. If the names fail, the second file is not started.
    if (!write_names(s, rnd) || !write_transactions(s, rnd)) return 1;
    std::printf("%s\n%s\n", chosen_last, chosen_first);
    return 0;
}
