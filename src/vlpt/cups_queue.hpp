#pragma once
// A CUPS destination that takes each statement as a print job of its own, and tells how each
// job ended.

#include <cups/cups.h>

#include <optional>
#include <string>

#include "base/result.hpp"

namespace vlpt {

// How a statement goes to the queue: its bytes unchanged (a raw queue, a line printer), or its
// pages as a PDF that CUPS converts for the printer.
enum class JobFormat { raw, pdf };

// Where a job is, as CUPS says.
struct JobState {
    bool ended = false;      // completed, canceled or aborted
    bool succeeded = false;  // completed with no error among its reasons
    std::string what;        // the state, its reasons and the printer's message, for people
};

class CupsQueue {
public:
    CupsQueue() = default;
    CupsQueue(const CupsQueue&) = delete;
    CupsQueue& operator=(const CupsQueue&) = delete;
    ~CupsQueue();

    // Finds the destination on the usual server (CUPS_SERVER, client.conf, the local
    // socket), giving up on a server that does not answer within a few seconds.
    acctstmt::Outcome open(const std::string& name);
    // The format the destination is to get: raw for a raw queue, else PDF.
    JobFormat preferred_format() const;
    // A line to say before printing when the queue is stopped or its printer reports a
    // problem; none when it is ready.
    std::optional<std::string> condition() const;

    // One job with this title: its id, or what CUPS said.
    acctstmt::Result<int> print(const std::string& document, JobFormat format,
                                const std::string& title);
    // How job `id` stands now, or why CUPS cannot be asked.
    acctstmt::Result<JobState> state(int id);

private:
    std::string name_;
    std::string server_;  // host:port or the socket, for the messages
    http_t* http_ = nullptr;
    cups_dest_t* dest_ = nullptr;
    cups_dinfo_t* info_ = nullptr;
};

}  // namespace vlpt
