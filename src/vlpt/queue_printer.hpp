#pragma once
// Each statement as a print job of its own, sent as soon as it is complete and followed until
// CUPS says how it ended. A job that does not end well is named, and its bytes (and its PDF)
// are kept in files beside the output.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/print_queue.hpp"
#include "vlpt/capture.hpp"
#include "vlpt/statements.hpp"

namespace vlpt {

class QueuePrinter : public CaptureListener {
public:
    QueuePrinter(acctstmt::PrintQueue& queue, acctstmt::JobFormat format, std::string keep_prefix)
        : queue_(queue), format_(format), keep_prefix_(std::move(keep_prefix)) {}

    void bytes(const char* data, std::size_t size) override {
        splitter_.feed(std::string_view(data, size), done_);
        send();
        follow_if_due();
    }
    // Statements end with their form feed line; a second of quiet after one means the
    // program is waiting for the operator. Open jobs are asked after twice a second.
    int quiet_after_ms() const override {
        if (splitter_.waiting()) return 1000;
        return open_.empty() && done_.empty() ? -1 : static_cast<int>(follow_interval.count());
    }
    void quiet() override {
        splitter_.quiet(done_);
        send();
        follow_if_due();
    }
    // The command has ended: the last statement goes, and the jobs still open (and the
    // statements a full queue did not take yet) are waited for up to `wait`, or until
    // `stopped` says a signal asked to stop; those that have not ended by then are reported
    // as unconfirmed.
    void finish(std::chrono::seconds wait, const std::function<int()>& stopped);
    bool all_printed() const { return failed_ == 0; }

private:
    using clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds follow_interval{500};
    static constexpr std::chrono::milliseconds wait_interval{250};

    struct OpenJob {
        int number;              // the statement's, counted from 1
        int id;                  // CUPS's job id
        std::string statement;   // its bytes, kept until the job has ended well
        std::string document;    // what was sent: the PDF, or empty for raw bytes
        std::string last_state;  // what CUPS said last
    };

    void send();

    void follow_if_due() {
        if (open_.empty() || clock::now() - followed_ < follow_interval) return;
        follow();
    }

    // Asks CUPS about every open job; those that have ended leave the list.
    void follow();

    // Says that statement `number` did not print and why, and keeps its bytes and PDF.
    void failed(int number, const std::string& statement, const std::string& document,
                const std::string& why);
    // Says that a job has not ended `within` the wait: it may still print, or be cancelled.
    void still_queued(const OpenJob& job, const std::string& within);
    // Keeps a statement that is not confirmed (and its PDF): where it is, for the message.
    std::string kept_as(int number, const std::string& statement, const std::string& document);

    acctstmt::PrintQueue& queue_;
    acctstmt::JobFormat format_;
    std::string keep_prefix_;
    StatementSplitter splitter_;
    std::vector<std::string> done_;
    std::vector<OpenJob> open_;
    clock::time_point followed_{};
    std::string busy_;  // what the queue said when it took no more jobs; empty when it takes them
    int sent_ = 0;
    int failed_ = 0;
};

}  // namespace vlpt
