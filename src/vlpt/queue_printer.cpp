/*
 * Sends statements to a print queue from a thread of its own and follows each job until it ends.
 * Statements pass from made_ through hand_over to inbox_, then the thread takes them to waiting_
 * and, once the queue accepts them, to open_, which follow empties as jobs end. The mutex covers
 * inbox_ and the fields that tell the thread to end. The job lists and counters belong to the
 * thread until finish has joined it, so they are used without the lock. The calls run in the order
 * start, hand_over, finish.
 */
#include "vlpt/queue_printer.hpp"

#include "base/quiet_thread.hpp"
#include "pdf/pdf_pages.hpp"
#include "rows/export_text.hpp"
#include "system/output_file.hpp"
#include "vlpt/output.hpp"

namespace vlpt {

// Has work to do only when finish did not join the thread, for instance when an exception unwinds
// the run. Destroying a joinable std::thread would end the program.
QueuePrinter::~QueuePrinter() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        deadline_ = clock::now();
        // keep_waiting calls stopped_ once ending_ is set, and calling an empty std::function
        // throws.
        if (!stopped_) stopped_ = [] { return 0; };
    }
    // Set outside the lock because keep_waiting reads it before locking; from here on it answers
    // no at once.
    waiting_over_ = true;
    woken_.notify_all();
    thread_.join();
}

// The thread holds this, so the object must stay where it is until the thread is joined.
void QueuePrinter::start() {
    // The PDFs' font is looked for here, before the thread that draws them runs beside others.
    if (format_ == acctstmt::JobFormat::pdf) (void)acctstmt::prepare_pdf_fonts();
    // Signals are the capture's business.
    thread_ = acctstmt::without_signals<std::thread>([this] { run(); });
}

// made_ is used without the lock, so this belongs on the thread that fills it. The lock is held
// just for the moves, and an empty made_ does not wake the thread.
void QueuePrinter::hand_over() {
    if (made_.empty()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (std::string& statement : made_) inbox_.push_back(std::move(statement));
    }
    made_.clear();
    woken_.notify_one();
}

// Also asked by the queue itself, through the patience callback set in main. It takes the mutex,
// so no queue call may be made while holding it. Before the end is announced the answer is yes;
// afterwards it is yes until a stop signal or the deadline, if one is set yet.
bool QueuePrinter::keep_waiting() const {
    if (waiting_over_) return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!ending_) return true;
    return stopped_() == 0 && (!deadline_ || clock::now() < *deadline_);
}

void QueuePrinter::finish(std::chrono::seconds wait, std::function<int()> stopped,
                          Unconfirmed unconfirmed) {
    // The splitter's last output must reach inbox_ before ending_ is set, or the thread could see
    // the end with nothing left to do and leave it unsent.
    splitter_.finish(made_);
    hand_over();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        wait_ = wait;
        stopped_ = std::move(stopped);
    }
    woken_.notify_one();
    if (thread_.joinable()) thread_.join();
    notices_.progress("");
    const std::string within = stopped_() != 0 ? "before the wait was stopped"
                                               : "within " + std::to_string(wait.count()) + " s";
    if (!open_.empty() || !waiting_.empty()) report_unfinished(unconfirmed, within);
    // Statements never accepted have no place in sent_ but still count: 5 sent and 2 waiting give
    // "of 7 statements".
    const int total = sent_ + static_cast<int>(waiting_.size());
    std::string line = "queue " + queue_.name() + ": " + std::to_string(printed_) + " of " +
                       acctstmt::counted(static_cast<std::uint64_t>(total), "statement") +
                       " printed";
    if (failed_ > 0)
        line += ", " + std::to_string(failed_) + " not confirmed (their bytes are in " +
                names_.keep_prefix + ".statement-N)";
    notices_.summary(line);
}

void QueuePrinter::run() {
    auto next_sweep = clock::now() + follow_interval;
    bool told_end = false;
    for (;;) {
        bool ending = false;
        {
            // Held just to take over the inbox. Talking to the server happens unlocked, so a slow
            // answer does not hold up hand_over.
            std::unique_lock<std::mutex> lock(mutex_);
            // Statements a queue with room takes go at once; else the next sweep.
            woken_.wait_until(lock, next_sweep, [&] {
                // told_end lets the end cut the sleep short once; with ending_ alone this would
                // stay true and the loop would spin. The last case resumes a send that ran out of
                // time, while a full queue is left until the next sweep or a new statement.
                return !inbox_.empty() || (ending_ && !told_end) ||
                       (!waiting_.empty() && busy_.empty());
            });
            for (std::string& statement : inbox_) waiting_.push_back(std::move(statement));
            inbox_.clear();
            ending = told_end = ending_;
        }
        if (clock::now() >= next_sweep) {
            follow();
            next_sweep = clock::now() + follow_interval;
        }
        // Sent until the next sweep is due: while many go, their ends are asked after all
        // along, before the server has forgotten them.
        send(next_sweep);
        if (!ending) continue;
        // The wait counts once every statement has gone, or the queue is full.
        if (waiting_.empty() || !busy_.empty()) {
            const std::lock_guard<std::mutex> lock(mutex_);
            // Set once, so later passes do not extend the wait.
            if (!deadline_) deadline_ = clock::now() + wait_;
        }
        if ((open_.empty() && waiting_.empty()) || !keep_waiting()) break;
        show_wait();
    }
    waiting_over_ = true;
}

void QueuePrinter::show_wait() const {
    const std::size_t jobs = open_.size() + waiting_.size();
    std::chrono::seconds left{};
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Rounded up, so 1.2 s left reads as 2 s.
        if (deadline_) left = std::chrono::ceil<std::chrono::seconds>(*deadline_ - clock::now());
    }
    std::string line = "waiting for " + acctstmt::counted(jobs, "print job") + " to end";
    if (!waiting_.empty()) line += ", the queue is full";
    if (!unanswered_.empty()) line += ", the print server does not answer";
    line += " (" + std::to_string(left.count()) + " s)";
    notices_.progress(line);
}

void QueuePrinter::send(clock::time_point until) {
    std::size_t taken = 0;
    for (; taken < waiting_.size() && clock::now() < until; ++taken) {
        std::string& statement = waiting_[taken];
        // The number becomes final when sent_ is raised. If statement 5 meets a full queue, sent_
        // stays 4 and the same statement is offered as 5 again.
        const int number = sent_ + 1;
        std::string document;
        if (format_ == acctstmt::JobFormat::pdf) {
            acctstmt::Result<std::string> pdf = acctstmt::pdf_document(statement, pdf_info());
            if (!pdf) {
                ++sent_;
                failed(number, statement, "", pdf.why());
                continue;
            }
            document = std::move(pdf.value());
        }
        const acctstmt::Result<acctstmt::Submitted> job =
            queue_.print(format_ == acctstmt::JobFormat::pdf ? document : statement, format_,
                         "acctstmt statement " + std::to_string(number) + " (" + names_.run + ")");
        // A queue with as many jobs as it takes gets the rest once some have ended.
        if (job && job.value().busy) {
            if (busy_.empty() && !said_busy_)
                notices_.note("queue " + queue_.name() + ": " + job.value().why +
                              "; the statements wait for room");
            said_busy_ = true;
            busy_ = job.value().why;
            // Leaves before taken is raised, so this statement stays at the front of waiting_.
            break;
        }
        busy_.clear();
        ++sent_;
        if (!job) {
            failed(number, statement, document, job.why());
            continue;
        }
        // The bytes and the PDF stay with the job, since failed or still_queued may have to write
        // them to files later.
        open_.push_back({number, job.value().id, std::move(statement), std::move(document), {}});
    }
    // With three waiting and the third refused for lack of room, taken is 2 and the first two go.
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(taken));
}

void QueuePrinter::follow() {
    if (open_.empty()) return;
    std::vector<int> ids;
    for (const OpenJob& job : open_) ids.push_back(job.id);
    // One question for all the open jobs.
    const acctstmt::Result<std::vector<acctstmt::JobState>> asked = queue_.states(ids);
    // No answer says nothing about the jobs, so they all stay open and are asked after at the next
    // sweep.
    if (!asked) {
        unanswered_ = asked.why();
        for (OpenJob& job : open_) job.last_state = "the print server did not say: " + asked.why();
        return;
    }
    unanswered_.clear();
    std::vector<OpenJob> still;
    for (std::size_t i = 0; i < open_.size(); ++i) {
        OpenJob& job = open_[i];
        // Relies on the answers coming one for each id, in the order of ids.
        const acctstmt::JobState& state = asked.value()[i];
        job.last_state = state.what;
        if (!state.ended) {
            still.push_back(std::move(job));
            continue;
        }
        if (state.succeeded)
            ++printed_;
        else
            failed(job.number, job.statement, job.document,
                   "job " + std::to_string(job.id) + " ended " + state.what);
    }
    open_ = std::move(still);
}

// Runs after the join. Cancelled or not, each job left here counts as not confirmed.
void QueuePrinter::report_unfinished(Unconfirmed unconfirmed, const std::string& within) {
    for (const OpenJob& job : open_) {
        if (unconfirmed == Unconfirmed::cancel) {
            const std::string name = queue_.name() + '-' + std::to_string(job.id);
            const acctstmt::Outcome cancelled = queue_.cancel(job.id);
            std::string why = "job " + name;
            why.append(" had not ended ").append(within);
            if (cancelled)
                why += " and is cancelled";
            else
                why.append(", and could not be cancelled (")
                    .append(cancelled.why())
                    .append("): it may still print; 'cancel ")
                    .append(name)
                    .append("' takes it back");
            failed(job.number, job.statement, job.document, why);
            continue;
        }
        still_queued(job, within);
    }
    open_.clear();
    // A copy, because finish still adds sent_ to the size of waiting_: with sent_ at 5, two
    // waiting statements are reported as 6 and 7.
    int number = sent_;
    for (const std::string& statement : waiting_)
        failed(++number, statement, "",
               "the queue took no more jobs " + within + " (" + busy_ + ")");
}

void QueuePrinter::failed(int number, const std::string& statement, const std::string& document,
                          const std::string& why) {
    ++failed_;
    notices_.failed("statement " + std::to_string(number) + " was not printed: " + why + "; " +
                    kept_as(number, statement, document));
}

void QueuePrinter::still_queued(const OpenJob& job, const std::string& within) {
    ++failed_;
    const std::string name = queue_.name() + '-' + std::to_string(job.id);
    // Empty when the job was sent after the last sweep and never asked about.
    const std::string how = job.last_state.empty() ? "" : " (" + job.last_state + ")";
    notices_.failed("statement " + std::to_string(job.number) + " is still queued as job " + name +
                    how + " " + within +
                    ", so it is not confirmed: it prints when the queue goes on; 'cancel " + name +
                    "' takes it back before its kept bytes are printed; " +
                    kept_as(job.number, job.statement, job.document));
}

// Writes the files as it builds the text, so the notice tells what really happened to them. With
// the prefix P, statement 3 goes to P.statement-3 and its PDF to P.statement-3.pdf; failing to
// write one does not prevent trying the other.
std::string QueuePrinter::kept_as(int number, const std::string& statement,
                                  const std::string& document) {
    const std::string kept = names_.keep_prefix + ".statement-" + std::to_string(number);
    std::string where;
    if (acctstmt::write_whole_file(kept, statement, names_.privacy))
        where = "its bytes are in " + kept;
    else
        where = "nor could its bytes be kept in " + kept;
    if (!document.empty()) {
        if (acctstmt::write_whole_file(kept + ".pdf", document, names_.privacy))
            where += ", its PDF in " + kept + ".pdf";
        else
            where += "; its PDF could not be kept in " + kept + ".pdf";
    }
    return where;
}

}  // namespace vlpt
