#pragma once
// A print queue that takes each statement as a job of its own and tells how each job ended:
// the month-end run's and vlpt's, on a CUPS destination.

#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace acctstmt {

// How a statement goes to the queue: its bytes unchanged (a raw queue, a line printer), or its
// pages as a PDF that the server converts for the printer.
enum class JobFormat { raw, pdf };

// Where a job is, as the server says.
struct JobState {
    bool ended = false;      // completed, canceled or aborted, or lost
    bool succeeded = false;  // completed with no error among its reasons
    bool lost = false;       // the server no longer knows it, or knows another job by its id
    std::string what;        // the state, its reasons and the printer's message, for people
};

// A job sent: its id, or the server's word that it takes no more jobs for now (as many are
// active as it allows): to be sent again once some have ended.
struct Submitted {
    int id = 0;
    bool busy = false;
    std::string why;  // busy: what the server said
};

class PrintQueue {
public:
    virtual ~PrintQueue() = default;
    // The format the queue is to get: raw for a raw queue, else PDF.
    virtual JobFormat preferred_format() const = 0;
    // A line to say before printing when the queue is stopped or its printer reports a
    // problem; none when it is ready.
    virtual std::optional<std::string> condition() const = 0;
    // One job with this title: its id, or busy, or what the server said.
    virtual Result<Submitted> print(const std::string& document, JobFormat format,
                                    const std::string& title) = 0;
    // How job `id` stands now, or why the server cannot be asked.
    virtual Result<JobState> state(int id) = 0;
    // How each of the jobs stands, in their order: as few questions to the server as it
    // allows, one for all where it can.
    virtual Result<std::vector<JobState>> states(const std::vector<int>& ids) = 0;
    // Takes job `id` back before it prints.
    virtual Outcome cancel(int id) = 0;
    // The queue's name, for the messages.
    virtual std::string name() const = 0;
};

}  // namespace acctstmt
