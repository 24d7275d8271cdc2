#include "vlpt/queue_printer.hpp"

#include <unistd.h>

#include <cstdio>

#include "pdf/pdf_pages.hpp"
#include "system/output_file.hpp"

namespace vlpt {

void QueuePrinter::finish(std::chrono::seconds wait, const std::function<int()>& stopped) {
    splitter_.finish(done_);
    send();
    const auto deadline = clock::now() + wait;
    const bool on_terminal = ::isatty(STDERR_FILENO) == 1;
    while ((!open_.empty() || !done_.empty()) && clock::now() < deadline && stopped() == 0) {
        follow();
        send();
        if (open_.empty() && done_.empty()) break;
        if (on_terminal) {
            const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - clock::now());
            std::fprintf(stderr, "\rvlpt: waiting for %zu print job%s to end%s (%lld s)\033[K",
                         open_.size() + done_.size(), open_.size() + done_.size() == 1 ? "" : "s",
                         done_.empty() ? "" : ", the queue is full",
                         static_cast<long long>(left.count()));
            std::fflush(stderr);
        }
        ::usleep(static_cast<useconds_t>(wait_interval.count() * 1000));
    }
    if (on_terminal) std::fputs("\r\033[K", stderr);
    const std::string within = stopped() != 0 ? "before the wait was stopped"
                                              : "within " + std::to_string(wait.count()) + " s";
    for (const OpenJob& job : open_) still_queued(job, within);
    open_.clear();
    for (const std::string& statement : done_)
        failed(++sent_, statement, "",
               "the queue took no more jobs " + within + " (" + busy_ + ")");
    done_.clear();
}

void QueuePrinter::send() {
    std::size_t taken = 0;
    for (; taken < done_.size(); ++taken) {
        std::string& statement = done_[taken];
        const int number = sent_ + 1;
        std::string document;
        if (format_ == acctstmt::JobFormat::pdf) {
            acctstmt::Result<std::string> pdf = acctstmt::pdf_document(statement);
            if (!pdf) {
                ++sent_;
                failed(number, statement, "", pdf.why());
                continue;
            }
            document = std::move(pdf.value());
        }
        const acctstmt::Result<acctstmt::Submitted> job =
            queue_.print(format_ == acctstmt::JobFormat::pdf ? document : statement, format_,
                         "acctstmt statement " + std::to_string(number));
        // A queue with as many jobs as it takes gets the rest once some have ended.
        if (job && job.value().busy) {
            busy_ = job.value().why;
            break;
        }
        busy_.clear();
        ++sent_;
        if (!job) {
            failed(number, statement, document, job.why());
            continue;
        }
        open_.push_back({number, job.value().id, std::move(statement), std::move(document), {}});
    }
    done_.erase(done_.begin(), done_.begin() + static_cast<std::ptrdiff_t>(taken));
}

void QueuePrinter::follow() {
    followed_ = clock::now();
    std::vector<int> ids;
    for (const OpenJob& job : open_) ids.push_back(job.id);
    // One question for all the open jobs.
    const acctstmt::Result<std::vector<acctstmt::JobState>> asked = queue_.states(ids);
    if (!asked) {
        for (OpenJob& job : open_) job.last_state = "the print server did not say: " + asked.why();
        return;
    }
    std::vector<OpenJob> still;
    for (std::size_t i = 0; i < open_.size(); ++i) {
        OpenJob& job = open_[i];
        const acctstmt::JobState& state = asked.value()[i];
        job.last_state = state.what;
        if (!state.ended) {
            still.push_back(std::move(job));
            continue;
        }
        if (!state.succeeded)
            failed(job.number, job.statement, job.document,
                   "job " + std::to_string(job.id) + " ended " + state.what);
    }
    open_ = std::move(still);
}

void QueuePrinter::failed(int number, const std::string& statement, const std::string& document,
                          const std::string& why) {
    ++failed_;
    std::fprintf(stderr, "vlpt: statement %d was not printed: %s; %s\n", number, why.c_str(),
                 kept_as(number, statement, document).c_str());
}

void QueuePrinter::still_queued(const OpenJob& job, const std::string& within) {
    ++failed_;
    const std::string name = queue_.name() + '-' + std::to_string(job.id);
    const std::string how = job.last_state.empty() ? "" : " (" + job.last_state + ")";
    std::fprintf(stderr,
                 "vlpt: statement %d is still queued as job %s%s %s, so it is not confirmed: it "
                 "prints when the queue goes on; 'cancel %s' takes it back before its kept bytes "
                 "are printed; %s\n",
                 job.number, name.c_str(), how.c_str(), within.c_str(), name.c_str(),
                 kept_as(job.number, job.statement, job.document).c_str());
}

std::string QueuePrinter::kept_as(int number, const std::string& statement,
                                  const std::string& document) {
    const std::string kept = keep_prefix_ + ".statement-" + std::to_string(number);
    std::string where;
    if (acctstmt::write_whole_file(kept, statement))
        where = "its bytes are in " + kept;
    else
        where = "nor could its bytes be kept in " + kept;
    if (!document.empty()) {
        if (acctstmt::write_whole_file(kept + ".pdf", document))
            where += ", its PDF in " + kept + ".pdf";
        else
            where += "; its PDF could not be kept in " + kept + ".pdf";
    }
    return where;
}

}  // namespace vlpt
