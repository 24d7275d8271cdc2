#pragma once
// What CUPS says of a job, read out of an answer's job groups or its events' groups, and how
// the job stands for the count.

#include <cups/ipp.h>

#include <string>
#include <vector>

#include "platform/print_queue.hpp"

namespace acctstmt {

// One job group (or event group) of an answer.
struct JobFacts {
    int id = 0;                        // job-id, or an event's notify-job-id
    int sequence = 0;                  // an event's notify-sequence-number
    int state = 0;                     // job-state
    std::string uuid;                  // job-uuid
    std::string name;                  // job-name
    std::vector<std::string> reasons;  // job-state-reasons
    std::string message;               // job-printer-state-message
};

// The groups of `group` in the answer, in their order.
std::vector<JobFacts> job_groups(ipp_t* answer, ipp_tag_t group);

// How the job stands, for people and for the count.
JobState described(const JobFacts& facts);

// A job the server no longer knows, or knows as another.
JobState lost_job();

}  // namespace acctstmt
