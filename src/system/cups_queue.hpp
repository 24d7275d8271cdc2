#pragma once
// The print queue port on a CUPS destination (libcups).

#include <cups/cups.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "platform/print_queue.hpp"
#include "system/cups_jobs.hpp"

namespace acctstmt {

class CupsQueue : public PrintQueue {
public:
    // The queue's jobs are listed this often, unless the events say all have ended; between
    // two lists, states() takes the server's events only, and says the jobs stand as last
    // listed.
    static constexpr std::chrono::milliseconds list_interval{3000};
    // Without a patience of the caller's, an answer is waited for this long.
    static constexpr int answer_seconds = 5;

    CupsQueue() = default;
    CupsQueue(const CupsQueue&) = delete;
    CupsQueue& operator=(const CupsQueue&) = delete;
    ~CupsQueue() override;

    // Finds the destination on the usual server (CUPS_SERVER, client.conf, the local
    // socket), giving up on a server that does not answer within a few seconds.
    Outcome open(const std::string& name);
    // Asked every second while an answer is awaited: false gives up. Until set, the server
    // is given 5 s an answer.
    void set_patience(std::function<bool()> keep_waiting) { patience_ = std::move(keep_waiting); }
    // Asked every second as well: true (a request to stop) gives up whatever the patience.
    void set_stop_request(std::function<bool()> requested) {
        stop_requested_ = std::move(requested);
    }
    JobFormat preferred_format() const override;
    std::optional<std::string> condition() const override;
    // A line to say before printing when bytes meant for a line printer would go to a printer
    // that may not print them as they are: a raw queue whose device is a network printer.
    std::optional<std::string> warning() const;
    Result<Submitted> print(const std::string& document, JobFormat format,
                            const std::string& title) override;
    Result<JobState> state(int id) override;
    Result<std::vector<JobState>> states(const std::vector<int>& ids) override;
    Outcome cancel(int id) override;
    std::string name() const override { return name_; }

private:
    // What this client sent as job `id`: how an answer about the id is known to be about it.
    struct Sent {
        std::string uuid;   // the server's own name of the job, once an answer gave it
        std::string title;  // as sent, which the server's events name it by
    };

    // A request about the queue, from this client's user.
    ipp_t* queue_request(ipp_op_t operation) const;
    static int keep_waiting(http_t*, void* self);
    // A request about to go: the time-out counts from now.
    void begin() {
        // A request given up may have left its answer on the way: a new connection.
        if (gave_up_) httpReconnect2(http_, answer_seconds * 1000, nullptr);
        waited_ = 0;
        gave_up_ = false;
    }
    // Why the last request failed, in words.
    std::string error() const;
    ipp_t* ask(ipp_t* request);
    // The job's state from what an answer says of it; lost when it is another job.
    JobState state_of(const JobFacts& job);
    // Asks the server to keep the ends of the queue's jobs as events, so that a job it
    // forgets (to make room for new ones) before it was seen ending is still known to have
    // ended; without them, such a job cannot be told from a lost one.
    void subscribe();
    // The subscription kept for another lease.
    void renew();
    // The events since the last call: the jobs of this client that ended.
    void take_events();
    // The job groups of the answer to `request`: none when the server knows no such job or
    // queue; why not when it did not answer.
    Result<std::vector<JobFacts>> jobs_answered(ipp_t* request);
    // How job `id` stands, from the list of the queue's jobs, the events, or asked alone.
    JobState judged(int id, const std::unordered_map<int, JobState>& known);
    // Every job of the queue the server still knows, by id.
    Result<std::unordered_map<int, JobState>> known_jobs();

    std::string name_;
    std::unordered_map<int, Sent> sent_;              // each job sent, by id
    std::unordered_map<int, JobState> ended_;         // jobs the events say ended, not yet listed
    std::unordered_map<int, JobState> last_;          // open jobs, as last listed
    std::chrono::steady_clock::time_point listed_{};  // when the jobs were last listed
    int subscription_ = 0;                            // the server's events; 0: none
    int next_event_ = 1;                              // the sequence number of the next event
    bool events_missed_ = false;                      // some ends may be neither seen nor kept
    std::time_t renewed_ = 0;                         // when the subscription was last renewed
    std::function<bool()> patience_;                  // unset: 5 s an answer
    std::function<bool()> stop_requested_;            // unset: no stop cuts a wait short
    int waited_ = 0;                                  // seconds the request under way has waited
    bool gave_up_ = false;                            // the last request got no answer in time
    std::string server_;                              // host:port or the socket, for the messages
    http_t* http_ = nullptr;
    cups_dest_t* dest_ = nullptr;
    cups_dinfo_t* info_ = nullptr;
};

}  // namespace acctstmt
