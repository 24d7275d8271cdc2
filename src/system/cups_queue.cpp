#include "system/cups_queue.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/whole_number.hpp"

namespace acctstmt {

namespace {

// A server that takes the connection but never answers is given up after this.
constexpr double answer_timeout_seconds = 5.0;

std::string last_error() {
    const char* text = cupsLastErrorString();
    return text != nullptr && *text != '\0' ? text : ippErrorString(cupsLastError());
}

// The server as people name it: the socket, or host and port.
std::string server_name() {
    std::string server = cupsServer();
    if (!server.empty() && server[0] == '/') return server;
    return server.find(':') == std::string::npos ? server + ':' + std::to_string(ippPort())
                                                 : server;
}

// Asked when the server has not answered within the time-out: no more waiting.
int give_up(http_t*, void*) { return 0; }

// A reason that says the job's document did not print.
bool is_failure_reason(const std::string& reason) {
    const auto ends_with = [&](const char* tail) {
        const std::size_t n = std::strlen(tail);
        return reason.size() >= n && reason.compare(reason.size() - n, n, tail) == 0;
    };
    return ends_with("-error") || reason.rfind("job-canceled", 0) == 0 ||
           reason == "aborted-by-system" || reason == "job-aborted-by-system";
}

// A job whose printer refused its document still ends "completed" in CUPS 2.4, with reasons
// like any other; only the backend's last message says so ("Unable to add document to print
// job.").
bool is_failure_message(const std::string& message) {
    return message.rfind("Unable to", 0) == 0 || message.find("not accepted") != std::string::npos;
}

// The attributes an answer about a job is to hold.
const char* const job_attributes[] = {"job-id", "job-uuid", "job-state", "job-state-reasons",
                                      "job-printer-state-message"};

// A question about job `id` that asks for `attributes`.
template <std::size_t N>
ipp_t* job_request(int id, const char* const (&attributes)[N]) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 "ipp://localhost/");
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(N), nullptr, attributes);
    return request;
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
    default: return "unknown";
    }
}

}  // namespace

CupsQueue::~CupsQueue() {
    if (info_ != nullptr) cupsFreeDestInfo(info_);
    if (dest_ != nullptr) cupsFreeDests(1, dest_);
    if (http_ != nullptr) httpClose(http_);
}

Outcome CupsQueue::open(const std::string& name) {
    name_ = name;
    server_ = server_name();
    const std::string server = cupsServer();
    http_ = httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         static_cast<int>(answer_timeout_seconds * 1000), nullptr);
    if (http_ == nullptr)
        return failed("cannot reach the print server " + server_ + ": " + last_error());
    httpSetTimeout(http_, answer_timeout_seconds, give_up, nullptr);
    // One small question first: a server that takes the connection but never answers is
    // found out here, within the time-out.
    ipp_t* hello = cupsDoRequest(http_, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
    const bool answered = hello != nullptr || cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
    ippDelete(hello);
    if (!answered)
        return failed("the print server " + server_ + " did not answer within " +
                      std::to_string(static_cast<int>(answer_timeout_seconds)) + " s");
    dest_ = cupsGetNamedDest(http_, name.c_str(), nullptr);
    if (dest_ == nullptr) {
        if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
            return failed("no print queue '" + name + "' on the print server " + server_);
        return failed("the print server " + server_ + " did not answer: " + last_error());
    }
    info_ = cupsCopyDestInfo(http_, dest_);
    if (info_ == nullptr)
        return failed("cannot ask the print server " + server_ + " about '" + name +
                      "': " + last_error());
    return {};
}

JobFormat CupsQueue::preferred_format() const {
    const char* model = cupsGetOption("printer-make-and-model", dest_->num_options, dest_->options);
    if (model != nullptr && std::strcmp(model, "Local Raw Printer") == 0) return JobFormat::raw;
    return JobFormat::pdf;
}

std::optional<std::string> CupsQueue::condition() const {
    const char* state = cupsGetOption("printer-state", dest_->num_options, dest_->options);
    if (state != nullptr &&
        whole_number("printer-state", state, 0, 0xFFFF).value_or(0) == IPP_PSTATE_STOPPED)
        return "queue " + name_ + " is stopped: jobs will wait";
    const char* reasons =
        cupsGetOption("printer-state-reasons", dest_->num_options, dest_->options);
    if (reasons != nullptr && *reasons != '\0' && std::strcmp(reasons, "none") != 0)
        return "queue " + name_ + " reports " + reasons + ": jobs may wait";
    return std::nullopt;
}

Result<Submitted> CupsQueue::print(const std::string& document, JobFormat format,
                                   const std::string& title) {
    int num_options = 0;
    cups_option_t* options = nullptr;
    if (format == JobFormat::pdf) {
        // The pages are already the paper's: no scaling, US letter.
        num_options = cupsAddOption("media", "na_letter_8.5x11in", num_options, &options);
        num_options = cupsAddOption("print-scaling", "none", num_options, &options);
    }
    int job = 0;
    const char* kind = format == JobFormat::pdf ? CUPS_FORMAT_PDF : CUPS_FORMAT_RAW;
    std::optional<int> id;
    std::string error;
    if (cupsCreateDestJob(http_, dest_, info_, &job, title.c_str(), num_options, options) >
        IPP_STATUS_OK_CONFLICTING) {
        error = last_error();
        // As many jobs are active as the server allows (CUPS' MaxJobs): later, not never.
        const ipp_status_t status = cupsLastError();
        if (status == IPP_STATUS_ERROR_TOO_MANY_JOBS ||
            (status == IPP_STATUS_ERROR_NOT_POSSIBLE &&
             error.find("Too many") != std::string::npos)) {
            cupsFreeOptions(num_options, options);
            return Submitted{0, true, error};
        }
    } else if (cupsStartDestDocument(http_, dest_, info_, job, title.c_str(), kind, num_options,
                                     options, 1) != HTTP_STATUS_CONTINUE) {
        error = last_error();
        cupsCancelDestJob(http_, dest_, job);
    } else if (cupsWriteRequestData(http_, document.data(), document.size()) !=
               HTTP_STATUS_CONTINUE) {
        error = last_error();
        cupsFinishDestDocument(http_, dest_, info_);
        cupsCancelDestJob(http_, dest_, job);
    } else if (cupsFinishDestDocument(http_, dest_, info_) > IPP_STATUS_OK_CONFLICTING) {
        error = last_error();
    } else {
        id = job;
    }
    cupsFreeOptions(num_options, options);
    if (!id) return failed(error);
    // The job's own name, by which an answer about it is known to be about it: a scheduler
    // that restarted without its jobs gives their ids to new ones.
    static const char* const uuid_only[] = {"job-uuid"};
    ipp_t* response = cupsDoRequest(http_, job_request(*id, uuid_only), "/");
    const char* uuid =
        ippGetString(ippFindAttribute(response, "job-uuid", IPP_TAG_URI), 0, nullptr);
    uuids_[*id] = uuid != nullptr ? uuid : "";
    ippDelete(response);
    return Submitted{*id, false, {}};
}

namespace {

JobState lost_job() {
    JobState s;
    s.ended = true;
    s.lost = true;
    s.what = "lost by the print server (it no longer knows the job)";
    return s;
}

}  // namespace

Result<JobState> CupsQueue::state(int id) {
    ipp_t* response = cupsDoRequest(http_, job_request(id, job_attributes), "/");
    if (response != nullptr && ippGetStatusCode(response) == IPP_STATUS_ERROR_NOT_FOUND) {
        ippDelete(response);
        return lost_job();
    }
    if (response == nullptr || ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING) {
        const std::string error = last_error();
        ippDelete(response);
        return failed(error);
    }
    JobState s = state_of(id, response);
    ippDelete(response);
    return s;
}

Result<std::vector<JobState>> CupsQueue::states(const std::vector<int>& ids) {
    // One question for all: every job of the queue the server still knows, ended ones too.
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    const std::string uri = "ipp://localhost/printers/" + name_;
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(job_attributes)), nullptr, job_attributes);
    ipp_t* response = cupsDoRequest(http_, request, "/");
    if (response == nullptr || ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING) {
        const std::string error = last_error();
        ippDelete(response);
        return failed(error);
    }
    // Each job's attributes are a group of their own in the answer.
    std::unordered_map<int, JobState> known;
    ipp_t* one = ippNew();
    const auto take = [&] {
        ipp_attribute_t* job = ippFindAttribute(one, "job-id", IPP_TAG_INTEGER);
        if (job != nullptr) {
            const int id = ippGetInteger(job, 0);
            known.emplace(id, state_of(id, one));
        }
        ippDelete(one);
        one = ippNew();
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a != nullptr;
         a = ippNextAttribute(response)) {
        if (ippGetGroupTag(a) != IPP_TAG_JOB) {
            if (ippGetGroupTag(a) == IPP_TAG_ZERO) take();
            continue;
        }
        ippCopyAttribute(one, a, 0);
    }
    take();
    ippDelete(one);
    ippDelete(response);
    std::vector<JobState> all;
    for (int id : ids) {
        if (const auto it = known.find(id); it != known.end()) {
            all.push_back(it->second);
            continue;
        }
        // Not among the queue's jobs: asked on its own, it may still be known, or lost.
        Result<JobState> alone = state(id);
        if (!alone) return alone.failure();
        all.push_back(alone.value());
    }
    return all;
}

JobState CupsQueue::state_of(int id, ipp_t* answer) const {
    const char* uuid = ippGetString(ippFindAttribute(answer, "job-uuid", IPP_TAG_URI), 0, nullptr);
    const auto mine = uuids_.find(id);
    if (mine != uuids_.end() && !mine->second.empty() && (uuid == nullptr || mine->second != uuid))
        return lost_job();
    JobState s;
    const int job_state = ippGetInteger(ippFindAttribute(answer, "job-state", IPP_TAG_ENUM), 0);
    s.ended = job_state >= IPP_JSTATE_CANCELED;
    s.succeeded = job_state == IPP_JSTATE_COMPLETED;
    s.what = state_name(job_state);
    std::vector<std::string> reasons;
    if (ipp_attribute_t* r = ippFindAttribute(answer, "job-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(r); ++i) {
            const std::string reason = ippGetString(r, i, nullptr);
            if (is_failure_reason(reason)) s.succeeded = false;
            if (reason != "none") reasons.push_back(reason);
        }
    }
    for (std::size_t i = 0; i < reasons.size(); ++i) s.what += (i == 0 ? ", " : " ") + reasons[i];
    if (ipp_attribute_t* m = ippFindAttribute(answer, "job-printer-state-message", IPP_TAG_TEXT)) {
        const char* message = ippGetString(m, 0, nullptr);
        if (message != nullptr && *message != '\0') {
            s.what += std::string(": \"") + message + '"';
            if (is_failure_message(message)) s.succeeded = false;
        }
    }
    return s;
}

}  // namespace acctstmt
