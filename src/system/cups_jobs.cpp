/*
 * Reads the IPP attributes of a CUPS answer into plain facts about jobs, and judges from those
 * facts how a job stands. The job_groups function walks the answer once and lets take copy each
 * attribute it knows into the current group; described then turns one group into a state and a
 * sentence for people. The texts are copied, so the facts stay valid after the caller deletes the
 * answer, which is not done here.
 */
#include "system/cups_jobs.hpp"

#include <cstring>
#include <string_view>

namespace acctstmt {

namespace {

// A reason that says the job's document did not print.
bool is_failure_reason(const std::string& reason) {
    const auto ends_with = [&](const char* tail) {
        const std::size_t n = std::strlen(tail);
        return reason.size() >= n && reason.compare(reason.size() - n, n, tail) == 0;
    };
    // The rfind at position 0 tests for a prefix, so "job-canceled-by-user" counts as well.
    return ends_with("-error") || reason.rfind("job-canceled", 0) == 0 ||
           reason == "aborted-by-system" || reason == "job-aborted-by-system";
}

// A job whose printer refused its document still ends "completed" in CUPS 2.4, with reasons
// like any other; only the backend's last message says so ("Unable to add document to print
// job.").
bool is_failure_message(const std::string& message) {
    return message.rfind("Unable to", 0) == 0 || message.find("not accepted") != std::string::npos;
}

const char* state_name(int state) {
    switch (state) {
    case IPP_JSTATE_PENDING: return "pending";
    case IPP_JSTATE_HELD: return "held";
    case IPP_JSTATE_PROCESSING: return "processing";
    case IPP_JSTATE_STOPPED: return "stopped";
    case IPP_JSTATE_CANCELED: return "canceled";
    case IPP_JSTATE_ABORTED: return "aborted";
    case IPP_JSTATE_COMPLETED: return "completed";
    // Also reached by the 0 that facts hold when the group had no job-state.
    default: return "unknown";
    }
}

// One attribute into the group's facts.
void take(JobFacts& facts, ipp_attribute_t* a) {
    const std::string_view name = ippGetName(a);
    const auto text = [a](int i) {
        // A null must not reach std::string, whose constructor requires a real text.
        const char* value = ippGetString(a, i, nullptr);
        return std::string(value != nullptr ? value : "");
    };
    // An event names its job by notify-job-id, a job group by job-id; both land in the same field.
    // Of the attributes below, only the reasons are read with all their values.
    if (name == "job-id" || name == "notify-job-id")
        facts.id = ippGetInteger(a, 0);
    else if (name == "notify-sequence-number")
        facts.sequence = ippGetInteger(a, 0);
    else if (name == "job-state")
        facts.state = ippGetInteger(a, 0);
    else if (name == "job-uuid")
        facts.uuid = text(0);
    else if (name == "job-name")
        facts.name = text(0);
    else if (name == "job-printer-state-message")
        facts.message = text(0);
    else if (name == "job-state-reasons")
        for (int i = 0; i < ippGetCount(a); ++i) facts.reasons.push_back(text(i));
}

}  // namespace

std::vector<JobFacts> job_groups(ipp_t* answer, ipp_tag_t group) {
    std::vector<JobFacts> groups;
    bool in_group = false;
    // Groups of one tag follow each other with a separator (no tag) between them.
    for (ipp_attribute_t* a = ippFirstAttribute(answer); a != nullptr;
         a = ippNextAttribute(answer)) {
        // The separator's tag differs from `group`, so it ends the group, and the next matching
        // attribute opens a new one. Two job attributes, a separator and one more give two groups;
        // without this reset they would merge into one job.
        if (ippGetGroupTag(a) != group) {
            in_group = false;
            continue;
        }
        if (!in_group) groups.emplace_back();
        in_group = true;
        // take builds a string_view from the name, which must not be null.
        if (ippGetName(a) != nullptr) take(groups.back(), a);
    }
    return groups;
}

JobState described(const JobFacts& facts) {
    JobState s;
    // IPP numbers canceled, aborted and completed as 7, 8 and 9, above the states of a job still
    // under way, so one comparison finds all three ends.
    s.ended = facts.state >= IPP_JSTATE_CANCELED;
    // Completed is only the starting point: a reason or the message below can take success away,
    // but nothing gives it back.
    s.succeeded = facts.state == IPP_JSTATE_COMPLETED;
    s.what = state_name(facts.state);
    bool first = true;
    for (const std::string& reason : facts.reasons) {
        if (is_failure_reason(reason)) s.succeeded = false;
        if (reason == "none") continue;
        // The flag, not the index, picks the separator because "none" is skipped: "none" and then
        // "a" and "b" give "completed, a b".
        s.what.append(first ? ", " : " ").append(reason);
        first = false;
    }
    if (!facts.message.empty()) {
        s.what.append(": \"").append(facts.message).append("\"");
        if (is_failure_message(facts.message)) s.succeeded = false;
    }
    return s;
}

// Marked as ended so that CupsQueue::states stops tracking the job; `lost` lets CupsQueue::judged
// tell this from an end the server reported and reword it when events were missed.
JobState lost_job() {
    JobState s;
    s.ended = true;
    s.lost = true;
    s.what = "lost by the print server (it no longer knows the job)";
    return s;
}

}  // namespace acctstmt
