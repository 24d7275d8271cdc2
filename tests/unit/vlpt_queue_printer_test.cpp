// vlpt's print jobs against a queue of the test's own: the line is never held up by the
// server, a full queue gets every statement once, and what does not print is said and kept.

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "vlpt/queue_printer.hpp"

namespace {

using acctstmt::JobFormat;
using acctstmt::JobState;
using acctstmt::Result;
using acctstmt::Submitted;

// A print queue that keeps what it is sent. Its jobs end as `end_as` says (printed, unless
// told otherwise); it can be made to hang in print() until opened, or to be full for a while.
class FakeQueue : public acctstmt::PrintQueue {
public:
    JobFormat preferred_format() const override { return JobFormat::raw; }
    std::optional<std::string> condition() const override { return std::nullopt; }
    Result<Submitted> print(const std::string& document, JobFormat, const std::string&) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // The wait gives mutex_ up while the gate is closed, so hold(), open() and state() can
        // still take it. With open_ already true it returns at once.
        gate_.wait(lock, [this] { return open_; });
        // A refusal uses up one call and records nothing, so documents holds accepted statements
        // only.
        if (full_for_ > 0) {
            --full_for_;
            return Submitted{0, true, "Too many active jobs."};
        }
        documents.push_back(document);
        // Ids are the count after the push, so the first accepted document is job 1 and the second
        // job 2. Tests rely on this to name a job before it exists.
        return Submitted{static_cast<int>(documents.size()), false, {}};
    }
    Result<JobState> state(int id) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (const auto it = end_as.find(id); it != end_as.end()) return it->second;
        return JobState{true, true, false, "completed"};
    }
    Result<std::vector<JobState>> states(const std::vector<int>& ids) override {
        std::vector<JobState> all;
        all.reserve(ids.size());
        // No lock is taken here because state() takes mutex_ itself, and a std::mutex must not be
        // locked twice by one thread.
        for (int id : ids) all.push_back(state(id).value());
        return all;
    }
    acctstmt::Outcome cancel(int id) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        cancelled.push_back(id);
        return {};
    }
    std::string name() const override { return "fake"; }

    void hold() {
        const std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }
    void open() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        // Notified once the lock is released, so a woken print() does not have to wait for mutex_
        // again.
        gate_.notify_all();
    }
    void full_for(int calls) {
        const std::lock_guard<std::mutex> lock(mutex_);
        full_for_ = calls;
    }
    // May be called before the job exists: state() looks the id up only when asked.
    void end(int id, JobState state) {
        const std::lock_guard<std::mutex> lock(mutex_);
        end_as[id] = std::move(state);
    }

    // Written under mutex_ but read by the tests without it, so they look only after finish() has
    // returned.
    std::vector<std::string> documents;
    std::vector<int> cancelled;

private:
    std::mutex mutex_;
    std::condition_variable gate_;
    bool open_ = true;
    int full_for_ = 0;
    std::map<int, JobState> end_as;
};

// Given to end(), this is the answer to every later question about the job, so it never ends
// however long the printer waits.
const JobState still_pending{false, false, false, "pending"};

// Three letters and the form feed line that closes a statement: 'A' gives "AAA\f\r\n".
std::string statement(char letter) { return std::string(3, letter) + "\f\r\n"; }

class QueuePrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp() writes the name it chose over
        // the X's.
        char dir_template[] = "/tmp/vlpt-queue-XXXXXX";
        ASSERT_NE(::mkdtemp(dir_template), nullptr);
        dir_ = dir_template;
        // What is said goes to memory, so a test can search it. The stream sets the buffer and
        // size when it is flushed or closed.
        said_ = ::open_memstream(&said_buffer_, &said_size_);
        notices_.emplace(said_);
        printer_.emplace(queue_, JobFormat::raw, vlpt::JobNames{dir_ + "/out.RUN", "RUN"},
                         *notices_);
    }
    void TearDown() override {
        // The printer goes first, while the stream it reports to and the directory it keeps files
        // in still exist.
        printer_.reset();
        std::fclose(said_);
        // The buffer belongs to the caller, and may be freed only after fclose(), which can still
        // move it.
        std::free(said_buffer_);
        std::filesystem::remove_all(dir_);
    }
    void pending_at_the_end(vlpt::QueuePrinter::Unconfirmed unconfirmed);
    void print(const std::string& bytes) { printer_->bytes(bytes.data(), bytes.size()); }
    void finish(vlpt::QueuePrinter::Unconfirmed unconfirmed = vlpt::QueuePrinter::Unconfirmed::keep,
                int wait_seconds = 5) {
        printer_->finish(
            std::chrono::seconds(wait_seconds), [] { return 0; }, unconfirmed);
    }
    std::string said() {
        // Without the flush, said_buffer_ and said_size_ could be out of date or not yet set.
        std::fflush(said_);
        return std::string(said_buffer_, said_size_);
    }
    std::string kept(int number) {
        // A file that is not there reads as an empty string, which is how a test sees that nothing
        // was kept.
        std::ifstream in(dir_ + "/out.RUN.statement-" + std::to_string(number), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    FakeQueue queue_;
    std::string dir_;
    std::FILE* said_ = nullptr;
    char* said_buffer_ = nullptr;
    std::size_t said_size_ = 0;
    std::optional<vlpt::Notices> notices_;
    std::optional<vlpt::QueuePrinter> printer_;
};

TEST_F(QueuePrinterTest, AServerThatDoesNotAnswerNeverHoldsUpTheLine) {
    // The queue hangs in print() until the test opens it, which it does only once every
    // byte has been taken: taking them must not wait for the server.
    queue_.hold();
    printer_->start();
    print(statement('A') + statement('B'));
    // "D" has no form feed, so it is a statement only because finish() ends the stream; it becomes
    // the fourth document.
    print(statement('C') + "D");
    // The gate has to open before finish(), which would otherwise wait on a queue that cannot take
    // anything.
    queue_.open();
    finish();
    EXPECT_EQ(queue_.documents,
              (std::vector<std::string>{statement('A'), statement('B'), statement('C'), "D"}));
    EXPECT_TRUE(printer_->all_printed());
    EXPECT_NE(said().find("queue fake: 4 of 4 statements printed\n"), std::string::npos) << said();
}

TEST_F(QueuePrinterTest, AFullQueueGetsEveryStatementOnceInOrder) {
    // Counts calls and not time: the first five print() calls are refused, and the sixth is the
    // first to be accepted.
    queue_.full_for(5);
    printer_->start();
    for (char c = 'A'; c <= 'F'; ++c) print(statement(c));
    finish();
    // Six documents for six statements: a refused one that was dropped would make fewer, one sent
    // twice more. An assertion that stops the test, since the loop below indexes up to 5.
    ASSERT_EQ(queue_.documents.size(), 6U);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(queue_.documents[static_cast<std::size_t>(i)],
                  statement(static_cast<char>('A' + i)));
    EXPECT_TRUE(printer_->all_printed()) << said();
}

TEST_F(QueuePrinterTest, AJobThatDidNotPrintIsSaidAndKept) {
    // Nothing is refused in this test, so jobs 2 and 3 are statements B and C.
    queue_.end(2, JobState{true, false, false, "aborted"});
    queue_.end(3, JobState{true, false, true, "lost by the print server"});
    printer_->start();
    print(statement('A') + statement('B') + statement('C'));
    finish();
    EXPECT_FALSE(printer_->all_printed());
    const std::string text = said();
    EXPECT_NE(
        text.find("vlpt: statement 2 was not printed: job 2 ended aborted; its bytes are in " +
                  dir_ + "/out.RUN.statement-2\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("statement 3 was not printed: job 3 ended lost by the print server"),
              std::string::npos)
        << text;
    EXPECT_EQ(kept(2), statement('B'));
    EXPECT_EQ(kept(3), statement('C'));
    // Statement 1 printed, so no file was left for it.
    EXPECT_EQ(kept(1), "");
    EXPECT_NE(text.find("queue fake: 1 of 3 statements printed, 2 not confirmed"),
              std::string::npos)
        << text;
}

// A job still pending when the wait is over: kept, and cancelled when asked.
void QueuePrinterTest::pending_at_the_end(vlpt::QueuePrinter::Unconfirmed unconfirmed) {
    queue_.end(1, still_pending);
    printer_->start();
    print(statement('A'));
    // One second instead of the usual five: the job never ends, so the whole wait is spent, and
    // the messages below quote it.
    finish(unconfirmed, 1);
    EXPECT_FALSE(printer_->all_printed());
    const bool cancel = unconfirmed == vlpt::QueuePrinter::Unconfirmed::cancel;
    EXPECT_EQ(queue_.cancelled, cancel ? std::vector<int>{1} : std::vector<int>{});
    EXPECT_NE(said().find(cancel ? "job fake-1 had not ended within 1 s and is cancelled"
                                 : "is still queued as job fake-1 (pending) within 1 s"),
              std::string::npos)
        << said();
    // The bytes are kept in both cases, whether the job was cancelled or left in the queue.
    EXPECT_EQ(kept(1), statement('A'));
}

TEST_F(QueuePrinterTest, AJobStillQueuedAtTheEndIsKeptAndLeftQueued) {
    pending_at_the_end(vlpt::QueuePrinter::Unconfirmed::keep);
}

// Same course as the test above, but job 1 must now be in the queue's cancelled list.
TEST_F(QueuePrinterTest, CancelUnconfirmedTakesBackAJobStillQueued) {
    pending_at_the_end(vlpt::QueuePrinter::Unconfirmed::cancel);
}

}  // namespace
