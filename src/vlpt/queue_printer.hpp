#pragma once
// Each statement as a print job of its own, sent as soon as it is complete and followed until
// CUPS says how it ended. The print server is spoken to on a thread of its own, so that the
// printer line is read at once whatever the server does: a server that is slow or stalled
// delays the jobs, never the program. A job that does not end well is named, and its bytes
// (and its PDF) are kept in files beside the output, named by the run.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/print_queue.hpp"
#include "system/output_file.hpp"
#include "vlpt/capture.hpp"
#include "vlpt/notices.hpp"
#include "vlpt/statements.hpp"

namespace vlpt {

// How the jobs of a run are named.
struct JobNames {
    std::string keep_prefix;  // kept statements are KEEP_PREFIX.statement-N
    std::string run;          // in every job's title, so that no other run's job is taken for it
    acctstmt::Privacy privacy{0666, -1};  // of the kept statements: the shop data's
};

class QueuePrinter : public CaptureListener {
public:
    QueuePrinter(acctstmt::PrintQueue& queue, acctstmt::JobFormat format, JobNames names,
                 Notices& notices)
        : queue_(queue), format_(format), names_(std::move(names)), notices_(notices) {}
    ~QueuePrinter() override;
    QueuePrinter(const QueuePrinter&) = delete;
    QueuePrinter& operator=(const QueuePrinter&) = delete;

    // The thread that speaks to the print server; it takes no signals.
    void start();

    void bytes(const char* data, std::size_t size) override {
        splitter_.feed(std::string_view(data, size), made_);
        hand_over();
    }
    // Statements end with their form feed line; a second of quiet after one means the
    // program is waiting for the operator.
    int quiet_after_ms() const override { return splitter_.waiting() ? 1000 : -1; }
    void quiet() override {
        splitter_.quiet(made_);
        hand_over();
    }

    // What finish does with the jobs still queued when the wait is over.
    enum class Unconfirmed { keep, cancel };

    // The command has ended: the last statement goes, and the jobs still open (and the
    // statements a full queue did not take yet) are waited for up to `wait`, or until
    // `stopped` says a signal asked to stop; those that have not ended by then are reported
    // as unconfirmed (and cancelled, when asked), then the summary.
    void finish(std::chrono::seconds wait, std::function<int()> stopped, Unconfirmed unconfirmed);
    bool all_printed() const { return failed_ == 0; }
    // For a request to the print server under way: false once the wait is over.
    bool keep_waiting() const;

private:
    using clock = std::chrono::steady_clock;
    // Open jobs are asked after this often: a busy server's ends are many.
    static constexpr std::chrono::milliseconds follow_interval{100};

    struct OpenJob {
        int number;              // the statement's, counted from 1
        int id;                  // CUPS's job id
        std::string statement;   // its bytes, kept until the job has ended well
        std::string document;    // what was sent: the PDF, or empty for raw bytes
        std::string last_state;  // what CUPS said last
    };

    // The statements the line completed go to the thread.
    void hand_over();
    // The thread: sends the statements, follows the jobs, until the wait is over.
    void run();
    // Sends what the queue takes, until then; stops at a full queue.
    void send(clock::time_point until);
    // Asks CUPS about every open job; those that have ended leave the list.
    void follow();
    // The progress line while vlpt waits at the end.
    void show_wait() const;
    // The jobs and statements left when the wait is over (`within` it, or before it was
    // stopped).
    void report_unfinished(Unconfirmed unconfirmed, const std::string& within);

    // Says that statement `number` did not print and why, and keeps its bytes and PDF.
    void failed(int number, const std::string& statement, const std::string& document,
                const std::string& why);
    // Says that a job has not ended `within` the wait: it may still print, or be cancelled.
    void still_queued(const OpenJob& job, const std::string& within);
    // Keeps a statement that is not confirmed (and its PDF): where it is, for the message.
    std::string kept_as(int number, const std::string& statement, const std::string& document);

    acctstmt::PrintQueue& queue_;
    acctstmt::JobFormat format_;
    JobNames names_;
    Notices& notices_;

    // The capture's side.
    StatementSplitter splitter_;
    std::vector<std::string> made_;  // completed, not yet handed over

    // Between the two.
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    std::vector<std::string> inbox_;             // handed over, not yet taken by the thread
    bool ending_ = false;                        // the command has ended
    std::chrono::seconds wait_{};                // how long to wait for the jobs at the end
    std::optional<clock::time_point> deadline_;  // once every statement has gone
    std::function<int()> stopped_;               // the stop signal, once ending
    std::atomic<bool> waiting_over_{false};
    std::thread thread_;

    // The thread's, and the caller's once finish has joined it.
    std::vector<std::string> waiting_;  // statements not yet sent
    std::vector<OpenJob> open_;
    std::string busy_;  // what the queue said when it took no more jobs; empty when it takes them
    bool said_busy_ = false;  // the operator has been told that the queue was full
    std::string unanswered_;  // why the server did not say how the jobs stand, last time asked
    int sent_ = 0;
    int printed_ = 0;
    int failed_ = 0;
};

}  // namespace vlpt
