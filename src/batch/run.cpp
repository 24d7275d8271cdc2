#include "batch/run.hpp"

#include <algorithm>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "batch/customer_index.hpp"
#include "batch/delivery.hpp"
#include "batch/pipeline.hpp"
#include "batch/record_sort.hpp"
#include "batch/report.hpp"
#include "batch/run_rows.hpp"
#include "batch/run_texts.hpp"
#include "data/customer_file.hpp"
#include "data/record_pieces.hpp"
#include "data/record_stream.hpp"
#include "data/transaction_file.hpp"
#include "output/print_engine.hpp"
#include "rows/export_text.hpp"

namespace acctstmt::batch {

namespace {

class Run {
public:
    Run(const BatchOptions& options, BatchIo& io)
        : options_(options),
          io_(io),
          names_(io.files, customer_layout.record_length),
          master_(io.files, transaction_layout.record_length),
          date_(date_text(io.journal ? io.journal->plan.date : io.clock.today())),
          rows_(io.out, options.format),
          delivery_(options, io, tally_, rows_, date_) {}

    ToolEnd run() {
        if (const std::optional<ToolEnd> planned = sends_nothing()) return *planned;
        if (!names_.open_or_say(customer_file_name, program, io_.err) ||
            !master_.open_or_say(transaction_file_name, program, io_.err))
            return {ToolStatus::unusable};
        // A resume point past the last customer is a mistyped one, not an empty run.
        if (options_.start_at > 1 && options_.start_at > names_.records()) {
            io_.err << program << ": --start-at " << options_.start_at << ": " << customer_file_name
                    << " has " << counted(names_.records(), "record") << '\n';
            return {ToolStatus::unusable};
        }
        if (io_.sink) {
            if (const Outcome opened = io_.sink->open(); !opened) {
                io_.err << program << ": " << io_.sink->what() << ": " << opened.why() << '\n';
                return {ToolStatus::output_failed};
            }
        }
        try {
            find_customers();
            if (io_.mail) {
                if (const auto ended = prepare_mail()) return *ended;
            }
            if (auto ended = begin_journal()) return end_short(*ended);
            if (options_.list) rows_.begin_listing();
            if (options_.dry_run) rows_.begin_plan();
            if (auto ended = walk()) return end_short(*ended);
            if (auto ended = delivery_.finish_queue()) return end_short(*ended);
        } catch (const RuntimeFailure& f) {
            return end_short({"reading the data files: " + std::string(failure_message(f.number())),
                              next_record(),
                              {ToolStatus::unusable}});
        } catch (const DataChanged& c) {
            return end_short(
                {changed_under_the_run(c), next_record(), {ToolStatus::output_failed}});
        } catch (const std::exception& e) {
            // The system refused memory or a thread: said with where to go on, never an abort.
            return end_short(
                {"stopped: " + stopped_by(e), next_record(), {ToolStatus::output_failed}});
        }
        if (auto ended = finish_sink()) return end_short(*ended);
        // A listing that did not reach its reader is not said as made.
        if ((options_.list || options_.dry_run) && !io_.out.flush())
            return end_short({{}, 0, {ToolStatus::output_failed}, true});
        // Done with every customer, but for messages that may have gone and jobs that did not
        // print or are still waiting: those keep the run open, for the next continue.
        if (tally_.uncertain == 0 && tally_.jobs_failed == 0 && tally_.jobs_waiting == 0) {
            // Its failed customers are the run's: a later command says so again.
            const std::uint32_t failed =
                tally_.progress.failures +
                (io_.journal ? io_.journal->past.count(CustomerState::failed) : 0);
            if (auto ended = delivery_.note(JournalEvent::end, {std::to_string(failed)}, 0))
                return end_short(*ended);
        }
        summary();
        return {tally_.findings() ? ToolStatus::findings : ToolStatus::ok};
    }

private:
    // How a run ends that its journal says is to send nothing: finished, refused, overdue.
    std::optional<ToolEnd> sends_nothing() const {
        if (!io_.journal) return std::nullopt;
        switch (io_.journal->plan.kind) {
        case RunPlan::Kind::finished: {
            // A finished run whose customers failed stays a run with findings.
            const std::uint32_t failed =
                io_.journal->past.run() ? io_.journal->past.run()->failed : 0;
            io_.err << program << ": " << io_.journal->plan.said;
            if (failed > 0)
                io_.err << " (" << counted(failed, "customer")
                        << " failed in it: --report names them)";
            io_.err << '\n';
            return ToolEnd{failed > 0 ? ToolStatus::findings : ToolStatus::ok};
        }
        case RunPlan::Kind::refused:
            io_.err << program << ": " << io_.journal->plan.said << '\n';
            return ToolEnd{ToolStatus::unusable};
        case RunPlan::Kind::overdue:
            io_.err << program << ": " << overdue_text(io_.journal->past) << '\n';
            return ToolEnd{ToolStatus::unusable};
        case RunPlan::Kind::begin:
        case RunPlan::Kind::resume: return std::nullopt;
        }
        return std::nullopt;
    }

    // The sink made final and the journal told; the run's end when either failed.
    std::optional<ShortEnd> finish_sink() {
        if (!io_.sink) return std::nullopt;
        const auto failure = [this](const std::string& why) {
            return ShortEnd{
                io_.sink->what() + ": " + why, next_record(), {ToolStatus::output_failed}};
        };
        // What the file will be is on the disk before it takes its name: a continue after a
        // stop in between asks whether it did.
        const Result<std::optional<FileMark>> mark = io_.sink->mark();
        if (!mark) return failure(mark.why());
        if (mark.value()) {
            const std::string size = std::to_string(mark.value()->size);
            if (auto ended =
                    delivery_.note(JournalEvent::placing, {size, mark.value()->identity}, 0))
                return ended;
        }
        if (const Outcome finished = io_.sink->finish(); !finished) return failure(finished.why());
        return delivery_.note(JournalEvent::printed, {}, 0);
    }

    // The customers the run considers, in file order: from --start-at on, each pair of names
    // once (the lookup would always find the first).
    void find_customers() {
        customers_.build(names_, options_.start_at);
        tally_.repeated = customers_.repeated();
        tally_.progress.customers_total = customer_count();
    }

    // Each contact matched to its customer, what is not used said, and the server connected
    // (in a dry run, not). The run's end, when the server cannot be reached or a stop came
    // while it was waited for.
    std::optional<ToolEnd> prepare_mail() {
        MailIo& mail = *io_.mail;
        names_.rewind();
        for (auto record = names_.next(); !record.empty(); record = names_.next()) {
            const CustomerFields fields(record);
            mail.contacts.see_customer(names_.number(), field_for_people(fields.last_name()),
                                       field_for_people(fields.first_name()));
        }
        for (const Failed& note : mail.contacts.notes()) {
            io_.err << program << ": " << said_in(mail.contacts_name, note) << '\n';
            ++tally_.contact_notes;
        }
        if (mail.server == nullptr) return std::nullopt;
        if (const Outcome connected = mail.server->connect(); !connected) {
            // A request to end that cut the wait for the server short is that, not a fault.
            const std::optional<ShortEnd> stopped = delivery_.stop_at(0);
            io_.err << program << ": "
                    << (stopped
                            ? "stopped"
                            : "mail server " + mail.settings.server.url + ": " + connected.why())
                    << "; nothing was sent\n";
            if (io_.sink) io_.sink->abandon();
            return stopped ? stopped->end : ToolEnd{ToolStatus::output_failed};
        }
        return std::nullopt;
    }

    // The run's first line in the journal, or the continue's; a continue says how far the run
    // is. The run's end when the journal cannot be written.
    std::optional<ShortEnd> begin_journal() {
        if (!io_.journal || options_.list) return std::nullopt;
        JournalIo& j = *io_.journal;
        if (j.plan.kind == RunPlan::Kind::resume) {
            // The file the last part was putting in place when it stopped: in place, what was
            // handed to it is delivered, and the journal says so before this part begins.
            if (const std::optional<FileMark>& mark = j.past.unconfirmed_file();
                mark && io_.sink && io_.sink->in_place() == *mark) {
                if (auto ended = delivery_.note(JournalEvent::printed, {}, next_record()))
                    return ended;
                j.past.confirm_file();
            }
            delivery_.after_cut_off(j.past.segments(), j.boot);
            io_.err << program << ": " << j.plan.said << ": "
                    << j.past.count(CustomerState::delivered) << " of " << customer_count()
                    << " delivered";
            if (const std::uint32_t unsure = j.past.count(CustomerState::uncertain))
                io_.err << ", " << unsure << " uncertain";
            io_.err << '\n';
            // The output file an earlier part of the run put in place holds statements that
            // are delivered: they stay in it.
            const bool filed =
                std::any_of(j.past.entries().begin(), j.past.entries().end(), [](const auto& e) {
                    return e.second.channel == "file" && e.second.state == CustomerState::delivered;
                });
            if (filed && io_.sink) {
                if (const Outcome kept = io_.sink->keep_earlier(); !kept)
                    return ShortEnd{io_.sink->what() + ": " + kept.why(),
                                    next_record(),
                                    {ToolStatus::output_failed}};
            }
            return delivery_.note(JournalEvent::resume, {j.boot}, next_record());
        }
        const std::string date = Journal::iso_date(j.plan.date);
        const std::string terms = journal_terms(options_);
        return delivery_.note(JournalEvent::run, {date, terms, j.boot, j.mark}, next_record());
    }

    std::uint32_t customer_count() const {
        return static_cast<std::uint32_t>(customers_.records().size());
    }

    // The customer record the run would go on with; 0 when none is left.
    std::uint32_t next_record() const {
        const std::uint32_t done = tally_.progress.customers_done;
        return done < customer_count() ? customers_.records()[done] : 0;
    }

    // One walk over master.DAT in large blocks gathers whose each record is; then the
    // statements, customer by customer in file order. The blocks are read and their names
    // looked up on every core, the record numbers sorted here in file order.
    std::optional<ShortEnd> walk() {
        RecordSort sorted(io_.sort_budget, io_.make_scratch);
        constexpr std::size_t length = transaction_layout.record_length;
        Outcome sorting;
        std::optional<ShortEnd> stopped;
        work_on_pieces<std::vector<RecordSort::Entry>>(
            master_, 2048,
            [this](std::uint32_t first, std::span<const std::uint8_t> records) {
                std::vector<RecordSort::Entry> found;
                for (std::size_t at = 0; at < records.size(); at += length) {
                    const auto number = first + static_cast<std::uint32_t>(at / length);
                    customers_.each_customer_of(
                        TransactionFields(records.subspan(at, length)).name_key(),
                        [&](std::uint32_t c) {
                            found.push_back({c, number});
                        });
                }
                return found;
            },
            [&](std::vector<RecordSort::Entry>& found) {
                stopped = delivery_.stop_at(next_record());
                for (std::size_t k = 0; k < found.size() && sorting && !stopped; ++k)
                    sorting = sorted.add(found[k].customer, found[k].record);
                return sorting && !stopped;
            });
        if (stopped) return stopped;
        if (sorting) sorting = sorted.finish();
        if (!sorting) return ShortEnd{sorting.why(), next_record(), {ToolStatus::unusable}};
        return statements(sorted);
    }

    // Every customer's statement in file order, delivered as it comes.
    std::optional<ShortEnd> statements(RecordSort& sorted) {
        // The PDFs' font found before the threads that draw them start.
        if (delivery_.may_want_pdfs()) {
            if (const Outcome fonts = prepare_pdf_fonts(); !fonts)
                return ShortEnd{
                    "stopped: " + fonts.why(), next_record(), {ToolStatus::output_failed}};
        }
        const StatementTerms terms{options_.tag_message, date_, master_.count(), !options_.list};
        std::optional<ShortEnd> ended;
        const PipelineEnd behind = make_in_order(
            {customers_, sorted, names_, master_, terms,
             delivery_.may_want_pdfs()
                 ? PdfAhead([this](MadeStatement& m) { delivery_.draw_ahead(m); })
                 : PdfAhead(),
             delivery_.continues()
                 ? std::function<bool(const CustomerRecord&)>(
                       [this](const CustomerRecord& c) { return delivery_.needs_making(c); })
                 : nullptr},
            [&](const MadeStatement& made) {
                ended = delivery_.stop_at(next_record());
                if (!ended) ended = delivery_.deliver(made);
                if (ended) return false;
                ++tally_.progress.customers_done;
                if (io_.progress) io_.progress(tally_.progress);
                return true;
            });
        if (ended) return ended;
        // The data changing under a run is no fault of the data: the run is to be continued.
        if (!behind.behind)
            return ShortEnd{
                behind.behind.why(),
                next_record(),
                {behind.data_changed ? ToolStatus::output_failed : ToolStatus::unusable}};
        return std::nullopt;
    }

    // Ends the run before its end: says what stopped it and where to go on, drops what the
    // sink cannot keep and sums up what was kept. The run's status.
    ToolEnd end_short(const ShortEnd& ended) {
        if (ended.quiet) return ended.end;
        // What surely reached the paper, for the continue to print the rest again.
        if (io_.sink && io_.sink->keeps_partial()) {
            const std::uint64_t held = io_.sink->bytes_maybe_held();
            const std::uint64_t on_paper =
                tally_.bytes_printed > held ? tally_.bytes_printed - held : 0;
            (void)delivery_.note(JournalEvent::paper, {std::to_string(on_paper)}, ended.record);
        }
        std::string hint = delivery_.resume_hint(ended.record);
        if (io_.mail && io_.mail->log && (tally_.progress.mailed > 0 || io_.mail->sent.size() > 0))
            hint += std::string(hint.empty() ? "" : "; ") + "the messages sent are listed in " +
                    io_.mail->log_name + ": run again with --mail-log " + io_.mail->log_name +
                    " and none of them is sent twice";
        // The journal keeps where the run is: the same command goes on from there.
        if (io_.journal && io_.journal->log && !hint.empty())
            hint += " (or the same command again: " + io_.journal->name + " keeps what was done)";
        io_.err << program << ": " << ended.what << (hint.empty() ? "" : "; ") << hint << '\n';
        delivery_.abandon();
        summary();
        return ended.end;
    }

    void summary() {
        write_summary(io_.err, tally_, options_,
                      {io_.mail != nullptr, static_cast<bool>(io_.pdfs), io_.queue != nullptr,
                       io_.mail ? io_.mail->log_name : std::string()});
    }

    const BatchOptions& options_;
    BatchIo& io_;
    RecordStream names_;
    RecordStream master_;
    // The run's date, on every statement and in every mail's text: one run, one date, even
    // past midnight.
    std::string date_;
    CustomerIndex customers_;
    Tally tally_;
    RunRows rows_;
    Delivery delivery_;
};

}  // namespace

ToolEnd run_batch(const BatchOptions& options, BatchIo& io) {
    if (options.report) return write_report(options, io);
    return Run(options, io).run();
}

}  // namespace acctstmt::batch
