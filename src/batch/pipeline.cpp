#include "batch/pipeline.hpp"

#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.hpp"
#include "base/ordered_work.hpp"
#include "batch/handover.hpp"
#include "data/customer_file.hpp"

namespace acctstmt::batch {

namespace {

// What may wait made ahead of the statement going out, and what each one weighs besides its
// bytes: about the room a short statement holds (so that --list, which keeps no bytes, still
// waits for a bounded number).
constexpr std::uint64_t made_ahead = std::uint64_t{4} << 20;
constexpr std::uint64_t made_weight = std::uint64_t{4} << 10;
// The records of one customer handed on at a time at most (about a megabyte of them).
constexpr std::size_t gathered_piece = 7500;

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

// The gatherer's side: each customer's record and its records from the merge, until all are
// gathered, the sort fails (its reason) or the maker has left.
Outcome gather(const PipelineInput& in, Handover<Gathered>& gathered, bool& data_changed) {
    const std::vector<std::uint32_t>& records = in.customers.records();
    const RecordSort::Entry* entry = nullptr;
    Outcome sorting = in.sorted.next(entry);
    CustomerRecord customer{};
    for (std::uint32_t c = 0; c < records.size() && sorting; ++c) {
        // The run makes the statements of the customers names.dat held when it began: a
        // record cut off or rewritten since would make a statement of someone, or of nothing.
        bool same = in.names.read(records[c], customer);
        if (same) {
            same = false;
            const NameKey key = name_key(CustomerFields(customer));
            in.customers.each_customer_of(key_text(key), [&](std::uint32_t k) { same |= k == c; });
        }
        data_changed = !same;
        if (!same)
            return failed(std::string(customer_file_name) + " changed while the run went: record " +
                          std::to_string(records[c]) +
                          " no longer holds the customer it held when the run began");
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
            const std::uint64_t weight = made_weight + g.entries.size() * sizeof(RecordSort::Entry);
            if (!gathered.put(std::move(g), weight)) return {};
            if (last) break;
        }
    }
    return sorting;
}

// The maker's side: each gathered customer's statement, until all are made, the gatherer
// stopped short (its reason) or the taker has left.
Outcome make(const StatementTerms& terms, Handover<Gathered>& gathered,
             Handover<MadeStatement>& made) {
    StatementMaker maker(terms);
    for (;;) {
        const Result<Gathered*> next = gathered.take();
        if (!next) return next.failure();
        const Gathered* g = next.value();
        if (g == nullptr) return {};
        if (g->first) {
            MadeStatement* spent = made.reclaim();
            maker.begin(customer_of(CustomerFields(g->customer)),
                        spent ? &spent->built.bytes : nullptr);
        }
        for (const RecordSort::Entry& e : g->entries) maker.record(e.record, e.bytes);
        if (!g->last) continue;
        BuiltStatement built = maker.finish();
        const std::uint64_t weight = made_weight + built.bytes.size();
        if (!made.put({g->record, g->customer, std::move(built), std::nullopt}, weight)) return {};
    }
}

// The statements taken in order and delivered, the PDFs they want drawn ahead on every core:
// why the stages behind stopped short, if they did.
Outcome deliver_with_pdfs(Handover<MadeStatement>& made, const PdfWanted& pdf_wanted,
                          const std::function<bool(const MadeStatement&)>& deliver) {
    struct Item {
        MadeStatement statement;
        std::optional<PdfInfo> info;
    };
    Outcome ended;
    const std::function<std::optional<Item>()> next = [&]() -> std::optional<Item> {
        const Result<MadeStatement*> taken = made.take();
        if (!taken) ended = taken.failure();
        if (!taken || taken.value() == nullptr) return std::nullopt;
        Item item{std::move(*taken.value()), std::nullopt};
        item.info = pdf_wanted(item.statement);
        return item;
    };
    const std::function<Item(Item&)> draw = [](Item& item) {
        if (item.info)
            item.statement.pdf = pdf_document(item.statement.built.bytes.joined(), *item.info);
        return std::move(item);
    };
    const unsigned threads = worker_count();
    ordered_work<Item, Item>(
        next, draw, [&deliver](Item& item) { return deliver(item.statement); }, threads,
        std::size_t{2} * threads);
    return ended;
}

}  // namespace

PipelineEnd make_in_order(const PipelineInput& input,
                          const std::function<bool(const MadeStatement&)>& deliver) {
    bool data_changed = false;          // the gatherer's, read once it is joined
    std::exception_ptr gatherer_threw;  // likewise
    std::exception_ptr maker_threw;
    Handover<Gathered> gathered(made_ahead);
    Handover<MadeStatement> made(made_ahead);
    std::jthread gatherer([&] {
        Outcome ended;
        try {
            ended = gather(input, gathered, data_changed);
        } catch (...) {
            ended = thrown_safely(gatherer_threw);
        }
        gathered.close(std::move(ended));
    });
    std::jthread maker;
    try {
        maker = std::jthread([&] {
            Outcome ended;
            try {
                ended = make(input.terms, gathered, made);
            } catch (...) {
                ended = thrown_safely(maker_threw);
            }
            gathered.leave();
            made.close(std::move(ended));
        });
    } catch (...) {
        // No thread to make the statements: the gatherer is let go before it is joined.
        gathered.leave();
        throw;
    }
    const auto stop_behind = [&] {
        made.leave();
        gathered.leave();
        maker.join();
        gatherer.join();
    };
    Outcome ended;
    try {
        if (input.pdf_wanted) {
            ended = deliver_with_pdfs(made, input.pdf_wanted, deliver);
        } else {
            for (;;) {
                const Result<MadeStatement*> next = made.take();
                if (!next) {
                    ended = next.failure();
                    break;
                }
                if (next.value() == nullptr || !deliver(*next.value())) break;
            }
        }
    } catch (...) {
        stop_behind();
        throw;
    }
    stop_behind();
    if (maker_threw) std::rethrow_exception(maker_threw);
    if (gatherer_threw) std::rethrow_exception(gatherer_threw);
    return {ended, data_changed};
}

}  // namespace acctstmt::batch
