#include "batch/pipeline.hpp"

#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "base/ordered_work.hpp"
#include "base/quiet_thread.hpp"
#include "batch/handover.hpp"
#include "data/customer_file.hpp"

namespace acctstmt::batch {

namespace {

// What may wait gathered ahead of the making, and what each customer weighs besides its
// records' numbers (so that a run of customers without records still waits for a bounded
// number).
constexpr std::uint64_t gathered_ahead = std::uint64_t{4} << 20;
constexpr std::uint64_t gathered_weight = std::uint64_t{4} << 10;
// The records of one customer handed on at a time at most (half a megabyte of their numbers).
constexpr std::size_t gathered_piece = 65536;

// A customer's records gathered from the sort, waiting to be made a statement: all of them,
// or a piece of them (a customer with half a million records is never held whole).
struct Gathered {
    std::uint32_t record = 0;
    CustomerRecord customer{};
    std::vector<RecordSort::Entry> entries;  // in file order
    bool first = true;                       // the customer's first piece
    bool last = true;                        // its last piece: the statement ends here
};

// Why a stage's thread stopped on what it threw: a read of a data file that failed; anything
// else (the system refusing memory) is kept in `system`, to be thrown again on the run's own
// thread once the stages are joined.
Outcome thrown(std::exception_ptr& system) {
    try {
        throw;
    } catch (const RuntimeFailure& f) {
        return failed("reading the data files: " + std::string(failure_message(f.number())));
    } catch (const std::exception& e) {
        system = std::current_exception();
        return failed(stopped_by(e));
    }
}

// The same, when saying why takes memory there is none of: the exception itself is kept.
Outcome thrown_safely(std::exception_ptr& system) {
    try {
        return thrown(system);
    } catch (...) {
        system = std::current_exception();
        return {};
    }
}

// What the run says of a data file that changed under it, before what changed.
std::string changed_while_the_run_went(std::string_view file) {
    return std::string(file) + " changed while the run went: ";
}

// Why the run stops at a data file that changed under it: record `record` of `file` no longer
// holds what it held when the run began.
Failed changed_under_the_run(std::string_view file, std::uint32_t record, std::string_view held) {
    return failed(changed_while_the_run_went(file) + "record " + std::to_string(record) +
                  " no longer holds " + std::string(held) + " it held when the run began");
}

// The gatherer's side: each customer's record and its records from the merge, until all are
// gathered, the sort fails (its reason) or the taker has left.
Outcome gather(const PipelineInput& in, Handover<Gathered>& gathered, bool& data_changed) {
    const std::vector<std::uint32_t>& records = in.customers.records();
    const RecordSort::Entry* entry = nullptr;
    Outcome sorting = in.sorted.next(entry);
    CustomerRecord customer{};
    for (std::uint32_t c = 0; c < records.size() && sorting; ++c) {
        // The run makes the statements of the customers names.dat held when it began: a
        // record cut off or rewritten since would make a statement of someone, or of nothing.
        bool same = in.names.read_ahead(records[c], customer);
        if (same) {
            same = false;
            const NameKey key = name_key(CustomerFields(customer));
            in.customers.each_customer_of(key_text(key), [&](std::uint32_t k) { same |= k == c; });
        }
        data_changed = !same;
        if (!same) return changed_under_the_run(customer_file_name, records[c], "the customer");
        for (bool first = true;; first = false) {
            Gathered g;
            if (Gathered* spent = gathered.reclaim()) {
                g.entries = std::move(spent->entries);
                g.entries.clear();
            }
            g.record = records[c];
            g.customer = customer;
            g.first = first;
            for (; sorting && entry != nullptr && entry->customer == c &&
                   g.entries.size() < gathered_piece;
                 sorting = in.sorted.next(entry))
                g.entries.push_back(*entry);
            if (!sorting) return sorting;
            g.last = entry == nullptr || entry->customer != c;
            const bool last = g.last;
            const std::uint64_t weight =
                gathered_weight + g.entries.size() * sizeof(RecordSort::Entry);
            if (!gathered.put(std::move(g), weight)) return {};
            if (last) break;
        }
    }
    return sorting;
}

// Customers whose statements are made together on one of the cores: whole ones, in order,
// or one made already on the run's thread (a customer too large to hold whole).
struct Work {
    std::vector<Gathered> customers;  // [0, count) in use; the rest is room kept for the next
    std::size_t count = 0;
    std::vector<MadeStatement> made;  // [0, count) their statements; spent ones lend their room
    bool made_already = false;
    // master.DAT changed under the run at the statement after the last one made: why.
    std::optional<Failed> changed;
};

// A customer's whole records go into one work of at most these many customers and records:
// large enough that handing it over costs little beside making it, small enough for the cores
// to share a run of few customers.
// A PDF costs a thousand times a statement: a run that draws them makes one customer a work
// (the threads share the drawing evenly, and fewer statements wait with their PDFs).
constexpr std::size_t work_customers = 64;
constexpr std::size_t work_customers_with_pdfs = 1;
constexpr std::size_t work_records = 4096;

// The records of `g` read again from master.DAT and made part of the statement `maker` has
// begun; false, with why in `changed`, at a record that no longer holds a transaction of the
// customer: a record rewritten or cut off since the walk would put another's, or nothing, on
// the statement.
bool add_records(const PipelineInput& in, StatementMaker& maker, const Gathered& g,
                 std::optional<Failed>& changed) {
    std::array<std::uint8_t, transaction_layout.record_length> bytes{};
    for (const RecordSort::Entry& e : g.entries) {
        bool same = in.master.read(e.record, bytes);
        if (same) {
            same = false;
            in.customers.each_customer_of(TransactionFields(bytes).name_key(),
                                          [&](std::uint32_t k) { same |= k == e.customer; });
        }
        if (!same) {
            changed = changed_under_the_run(transaction_file_name, e.record,
                                            "the transaction of the customer");
            return false;
        }
        maker.record(e.record, bytes);
    }
    return true;
}

// Statement makers for the threads, each used by one at a time and kept for the next.
class Makers {
public:
    explicit Makers(const StatementTerms& terms) : terms_(terms) {}

    // A maker of its own for the caller, until it gives it back.
    std::unique_ptr<StatementMaker> take() {
        {
            const std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                std::unique_ptr<StatementMaker> maker = std::move(idle_.back());
                idle_.pop_back();
                return maker;
            }
        }
        return std::make_unique<StatementMaker>(terms_);
    }

    void give_back(std::unique_ptr<StatementMaker> maker) {
        const std::lock_guard lock(mutex_);
        idle_.push_back(std::move(maker));
    }

private:
    const StatementTerms& terms_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<StatementMaker>> idle_;
};

// The room of work `k` of `w` for its statement: a spent one's bytes, if it has one.
StatementBytes* spent_room(Work& w, std::size_t k) {
    return k < w.made.size() ? &w.made[k].built.bytes : nullptr;
}

// The `k`th statement's place in `w`, made when there is none yet.
MadeStatement& made_at(Work& w, std::size_t k) {
    if (w.made.size() <= k) w.made.resize(k + 1);
    return w.made[k];
}

// Customers in one work at most, most of them not to be made (a continue's).
constexpr std::size_t unmade_bound = 1024;

// The run's thread's side of the making: whole customers gathered into works, a customer in
// pieces made here as its pieces come. None once all are taken or the gatherer stopped short
// (`ended` then says why).
class WorkSource {
public:
    WorkSource(const PipelineInput& in, Handover<Gathered>& gathered, Makers& makers,
               std::size_t customers, Outcome& ended)
        : in_(in), gathered_(gathered), makers_(makers), customers_(customers), ended_(ended) {}

    std::optional<Work> next() {
        Work w = spare();
        std::size_t records = 0;
        std::size_t made = 0;  // customers whose statements the work makes
        // One not to be made costs nothing: it does not count, up to a bound of them.
        while (made < customers_ && records < work_records && w.count < unmade_bound) {
            Gathered* g = take();
            if (g == nullptr) break;
            if (!g->last) {
                // A customer in pieces waits for a work of its own.
                if (w.count > 0) {
                    pending_ = g;
                    break;
                }
                if (!make_in_pieces(w, *g)) return std::nullopt;
                break;
            }
            if (w.customers.size() <= w.count) w.customers.resize(w.count + 1);
            // Swapped, not copied: the gatherer takes back the room of the one given for it.
            std::swap(w.customers[w.count++], *g);
            if (in_.wanted && !in_.wanted(w.customers[w.count - 1].customer)) continue;
            ++made;
            records += w.customers[w.count - 1].entries.size();
        }
        if (w.count == 0 && !w.changed) return std::nullopt;
        return w;
    }

    // A work delivered, its room kept for the next.
    void spent(Work&& w) { spare_.push_back(std::move(w)); }

private:
    Work spare() {
        if (spare_.empty()) return Work{};
        Work w = std::move(spare_.back());
        spare_.pop_back();
        w.count = 0;
        w.made_already = false;
        w.changed.reset();
        return w;
    }

    // The next gathered piece, the one held back first; none at the end.
    Gathered* take() {
        if (Gathered* held = std::exchange(pending_, nullptr)) return held;
        if (done_) return nullptr;
        const Result<Gathered*> taken = gathered_.take();
        if (!taken) ended_ = taken.failure();
        done_ = !taken || taken.value() == nullptr;
        return done_ ? nullptr : taken.value();
    }

    // The customer whose first piece is `first`, made here as its pieces come; false when the
    // gatherer stopped before its last.
    bool make_in_pieces(Work& w, const Gathered& first) {
        // Whose it is, kept: the first piece is gone once the next is taken.
        const std::uint32_t record = first.record;
        const CustomerRecord customer = first.customer;
        std::unique_ptr<StatementMaker> maker = makers_.take();
        maker->begin(customer_of(CustomerFields(customer)), spent_room(w, 0));
        w.made_already = true;
        for (const Gathered* g = &first;;) {
            if (!add_records(in_, *maker, *g, w.changed)) {
                makers_.give_back(std::move(maker));
                return true;  // nothing to deliver: the run stops there
            }
            if (g->last) break;
            g = take();
            if (g == nullptr) return false;
        }
        made_at(w, 0) = {record, customer, maker->finish(), {}, {}};
        makers_.give_back(std::move(maker));
        w.count = 1;
        return true;
    }

    const PipelineInput& in_;
    Handover<Gathered>& gathered_;
    Makers& makers_;
    std::size_t customers_;  // in a work at most
    Outcome& ended_;
    Gathered* pending_ = nullptr;  // taken, not yet in a work: valid until the next take
    bool done_ = false;            // the gatherer has given all it will
    std::vector<Work> spare_;      // delivered works, their room to be used again
};

// A work's statements made, and the PDFs they want drawn.
void make_work(const PipelineInput& in, Work& w, Makers& makers) {
    if (!w.made_already) {
        std::unique_ptr<StatementMaker> maker = makers.take();
        for (std::size_t k = 0; k < w.count; ++k) {
            const Gathered& g = w.customers[k];
            if (in.wanted && !in.wanted(g.customer)) {
                made_at(w, k) = {g.record, g.customer, {}, {}, {}};
                continue;
            }
            maker->begin(customer_of(CustomerFields(g.customer)), spent_room(w, k));
            if (!add_records(in, *maker, g, w.changed)) {
                w.count = k;
                break;
            }
            made_at(w, k) = {g.record, g.customer, maker->finish(), {}, {}};
        }
        makers.give_back(std::move(maker));
    }
    if (!in.pdf_ahead) return;
    for (std::size_t k = 0; k < w.count; ++k) in.pdf_ahead(w.made[k]);
}

// The end once every statement went: every record read came back whole and as the run found
// it, but a file rewritten in place since the run began (the same bytes or others) is still not
// the one it walked.
PipelineEnd unchanged_since_the_start(const PipelineInput& in) {
    try {
        in.names.verify_unchanged();
        in.master.verify_unchanged();
    } catch (const DataChanged& changed) {
        return {failed(batch::changed_under_the_run(changed)), true};
    }
    return {};
}

}  // namespace

PipelineEnd make_in_order(const PipelineInput& input,
                          const std::function<bool(const MadeStatement&)>& deliver) {
    bool data_changed = false;  // the gatherer's, read once it is joined
    bool master_changed = false;
    std::exception_ptr gatherer_threw;  // likewise
    Handover<Gathered> gathered(gathered_ahead);
    std::jthread gatherer = without_signals<std::jthread>([&] {
        Outcome ended;
        try {
            ended = gather(input, gathered, data_changed);
        } catch (...) {
            ended = thrown_safely(gatherer_threw);
        }
        gathered.close(std::move(ended));
    });
    const auto stop_behind = [&] {
        gathered.leave();
        gatherer.join();
    };
    Outcome ended;
    bool stopped = false;  // `deliver` said not to go on
    try {
        Makers makers(input.terms);
        WorkSource source(input, gathered, makers,
                          input.pdf_ahead ? work_customers_with_pdfs : work_customers, ended);
        const std::function<std::optional<Work>()> next = [&source] { return source.next(); };
        const std::function<Work(Work&)> make = [&](Work& w) {
            make_work(input, w, makers);
            return std::move(w);
        };
        const std::function<bool(Work&)> done = [&](Work& w) {
            for (std::size_t k = 0; k < w.count; ++k) {
                stopped = !deliver(w.made[k]);
                if (stopped) return false;
                // A PDF delivered holds no file open and no memory while its room waits.
                w.made[k].pdf.reset();
                w.made[k].pdf_file.reset();
            }
            if (w.changed) {
                ended = std::move(*w.changed);
                master_changed = true;
                return false;
            }
            source.spent(std::move(w));
            return true;
        };
        const unsigned threads = worker_count();
        ordered_work<Work, Work>(next, make, done, threads, std::size_t{threads} + threads / 4 + 1);
    } catch (...) {
        stop_behind();
        throw;
    }
    stop_behind();
    if (gatherer_threw) std::rethrow_exception(gatherer_threw);
    if (!ended || stopped) return {ended, data_changed || master_changed};
    return unchanged_since_the_start(input);
}

std::string changed_under_the_run(const DataChanged& changed) {
    return changed_while_the_run_went(changed.file()) + changed.since("the run began");
}

}  // namespace acctstmt::batch
