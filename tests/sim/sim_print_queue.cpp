/*
 * Jobs stay in jobs_ for good, canceled ones too, so the job with a given id is found at index id
 * - 1.
 */
#include "sim/sim_print_queue.hpp"

namespace acctstmt::sim {

Result<Submitted> SimPrintQueue::print(const std::string& document, JobFormat,
                                       const std::string& title) {
    // Ids go on from the last job, as a server's do.
    const int id = static_cast<int>(jobs_.size()) + 1;
    jobs_.push_back({id, document, title});
    return Submitted{id, false, {}};
}

Result<JobState> SimPrintQueue::state(int id) {
    if (id < 1 || id > static_cast<int>(jobs_.size()))
        return JobState{true, false, true, "not known to the queue"};
    Job& job = jobs_[static_cast<std::size_t>(id - 1)];
    if (job.canceled) return JobState{true, false, false, "canceled"};
    // The first question finds asked at 0 and answers pending, the second finds 1 and answers
    // completed. A question through states counts just the same.
    const bool done = job.asked++ > 0;
    return JobState{done, done, false, done ? "completed" : "pending"};
}

Result<std::vector<JobState>> SimPrintQueue::states(const std::vector<int>& ids) {
    std::vector<JobState> all;
    all.reserve(ids.size());
    // value() needs no check before it, as state answers even an unknown id with a JobState, not a
    // failure.
    for (const int id : ids) all.push_back(state(id).value());
    return all;
}

Outcome SimPrintQueue::cancel(int id) {
    if (id < 1 || id > static_cast<int>(jobs_.size())) return failed("no such job");
    jobs_[static_cast<std::size_t>(id - 1)].canceled = true;
    return {};
}

}  // namespace acctstmt::sim
