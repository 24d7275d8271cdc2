#pragma once
// A print queue that keeps every job it took, across the lives of the process that sent them.
// A job prints once it has been asked about once: the next question finds it completed.
//
//   sim::SimPrintQueue queue;
//   ... the run sends its statements (it is a PrintQueue) ...
//   queue.jobs()            // every job taken, in order, with its document

#include <optional>
#include <string>
#include <vector>

#include "platform/print_queue.hpp"

namespace acctstmt::sim {

class SimPrintQueue : public PrintQueue {
public:
    struct Job {
        int id;
        std::string document;
        std::string title;
        int asked = 0;  // how often its state was asked
        bool canceled = false;
    };

    JobFormat preferred_format() const override { return JobFormat::raw; }
    std::optional<std::string> condition() const override { return std::nullopt; }
    Result<Submitted> print(const std::string& document, JobFormat format,
                            const std::string& title) override;
    Result<JobState> state(int id) override;
    Result<std::vector<JobState>> states(const std::vector<int>& ids) override;
    Outcome cancel(int id) override;
    std::string name() const override { return "sim"; }

    const std::vector<Job>& jobs() const { return jobs_; }

private:
    std::vector<Job> jobs_;
};

}  // namespace acctstmt::sim
