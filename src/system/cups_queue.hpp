#pragma once
// The print queue port on a CUPS destination (libcups).

#include <cups/cups.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "platform/print_queue.hpp"

namespace acctstmt {

class CupsQueue : public PrintQueue {
public:
    CupsQueue() = default;
    CupsQueue(const CupsQueue&) = delete;
    CupsQueue& operator=(const CupsQueue&) = delete;
    ~CupsQueue() override;

    // Finds the destination on the usual server (CUPS_SERVER, client.conf, the local
    // socket), giving up on a server that does not answer within a few seconds.
    Outcome open(const std::string& name);
    JobFormat preferred_format() const override;
    std::optional<std::string> condition() const override;
    Result<Submitted> print(const std::string& document, JobFormat format,
                            const std::string& title) override;
    Result<JobState> state(int id) override;
    Result<std::vector<JobState>> states(const std::vector<int>& ids) override;
    std::string name() const override { return name_; }

private:
    // The job's state from an answer that holds its attributes; lost when it is another job.
    JobState state_of(int id, ipp_t* answer) const;

    std::string name_;
    std::unordered_map<int, std::string> uuids_;  // of each job sent: the server's own name
    std::string server_;                          // host:port or the socket, for the messages
    http_t* http_ = nullptr;
    cups_dest_t* dest_ = nullptr;
    cups_dinfo_t* info_ = nullptr;
};

}  // namespace acctstmt
