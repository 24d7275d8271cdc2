#include "system/cups_queue.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/whole_number.hpp"
#include "system/cups_jobs.hpp"
#include "system/system_reason.hpp"

namespace acctstmt {

namespace {

std::string last_error() {
    const char* text = cupsLastErrorString();
    return text != nullptr && *text != '\0' ? text : ippErrorString(cupsLastError());
}

// Why the server cannot be reached, as the system says it: libcups says "Host is down" for
// every failure to connect.
std::string connect_reason(const std::string& server, int port) {
    std::vector<std::pair<sockaddr_storage, socklen_t>> addresses;
    if (!server.empty() && server[0] == '/') {
        sockaddr_un local{};
        local.sun_family = AF_UNIX;
        if (server.size() >= sizeof local.sun_path) return "the socket's name is too long";
        server.copy(local.sun_path, server.size());
        sockaddr_storage any{};
        std::memcpy(&any, &local, sizeof local);
        addresses.emplace_back(any, static_cast<socklen_t>(sizeof local));
    } else {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string host = server.substr(0, server.rfind(':'));
        if (const int e = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
            e != 0)
            return ::gai_strerror(e);
        for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
            sockaddr_storage any{};
            std::memcpy(&any, a->ai_addr, a->ai_addrlen);
            addresses.emplace_back(any, a->ai_addrlen);
        }
        ::freeaddrinfo(found);
    }
    std::string reason = "no address";
    for (const auto& [address, size] : addresses) {
        const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return system_reason();
        int error = 0;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
            error = errno;
            pollfd wait{fd, POLLOUT, 0};
            socklen_t length = sizeof error;
            if (error == EINPROGRESS)
                error = ::poll(&wait, 1, CupsQueue::answer_seconds * 1000) == 1 &&
                                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0
                            ? error
                            : ETIMEDOUT;
        }
        ::close(fd);
        if (error == 0) return "it answered only when asked again";
        reason = system_reason(error);
    }
    return reason;
}

// The server as people name it: the socket, or host and port.
std::string server_name() {
    std::string server = cupsServer();
    if (!server.empty() && server[0] == '/') return server;
    return server.find(':') == std::string::npos ? server + ':' + std::to_string(ippPort())
                                                 : server;
}

// The ends of jobs are kept by the server this long without a renewal, so that a client that
// died leaves nothing behind for long.
constexpr int lease_seconds = 900;

// The attributes an answer about a job is to hold.
const char* const job_attributes[] = {
    "job-id",    "job-uuid",          "job-name",
    "job-state", "job-state-reasons", "job-printer-state-message"};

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

}  // namespace

CupsQueue::~CupsQueue() {
    if (subscription_ != 0 && http_ != nullptr) {
        ipp_t* request = queue_request(IPP_OP_CANCEL_SUBSCRIPTION);
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id",
                      subscription_);
        patience_ = nullptr;
        ippDelete(ask(request));
    }
    if (info_ != nullptr) cupsFreeDestInfo(info_);
    if (dest_ != nullptr) cupsFreeDests(1, dest_);
    if (http_ != nullptr) httpClose(http_);
}

Outcome CupsQueue::open(const std::string& name) {
    name_ = name;
    server_ = server_name();
    const std::string server = cupsServer();
    http_ = httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         answer_seconds * 1000, nullptr);
    // The system's reason: libcups says "Host is down" for a port nobody listens on.
    if (http_ == nullptr)
        return failed("cannot reach the print server " + server_ + ": " +
                      connect_reason(server, ippPort()));
    httpSetTimeout(http_, 1.0, keep_waiting, this);
    // One small question first: a server that takes the connection but never answers is
    // found out here, within the time-out.
    ippDelete(ask(ippNewRequest(IPP_OP_CUPS_GET_DEFAULT)));
    if (gave_up_) return failed("the print server " + server_ + " " + error());
    begin();
    dest_ = cupsGetNamedDest(http_, name.c_str(), nullptr);
    if (dest_ == nullptr) {
        if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND && !gave_up_)
            return failed("no print queue '" + name + "' on the print server " + server_);
        return failed("the print server " + server_ + " did not answer: " + error());
    }
    begin();
    info_ = cupsCopyDestInfo(http_, dest_);
    if (info_ == nullptr)
        return failed("cannot ask the print server " + server_ + " about '" + name +
                      "': " + error());
    subscribe();
    return {};
}

ipp_t* CupsQueue::queue_request(ipp_op_t operation) const {
    ipp_t* request = ippNewRequest(operation);
    const std::string uri = "ipp://localhost/printers/" + name_;
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
}

int CupsQueue::keep_waiting(http_t*, void* self) {
    auto& queue = *static_cast<CupsQueue*>(self);
    ++queue.waited_;
    const bool stopping = queue.stop_requested_ && queue.stop_requested_();
    const bool go_on = !stopping && (queue.patience_ ? queue.patience_()
                                                     : queue.waited_ < CupsQueue::answer_seconds);
    queue.gave_up_ = !go_on;
    return go_on ? 1 : 0;
}

std::string CupsQueue::error() const {
    if (gave_up_) return "did not answer within " + std::to_string(waited_) + " s";
    return last_error();
}

ipp_t* CupsQueue::ask(ipp_t* request) {
    begin();
    return cupsDoRequest(http_, request, "/");
}

void CupsQueue::subscribe() {
    ipp_t* request = queue_request(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS);
    ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr,
                 "ippget");
    ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", nullptr,
                 "job-completed");
    ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration",
                  lease_seconds);
    ipp_t* response = ask(request);
    // A server that keeps no events is followed by its job list alone.
    subscription_ =
        ippGetInteger(ippFindAttribute(response, "notify-subscription-id", IPP_TAG_INTEGER), 0);
    next_event_ = 1;
    renewed_ = std::time(nullptr);
    ippDelete(response);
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

std::optional<std::string> CupsQueue::warning() const {
    if (preferred_format() != JobFormat::raw) return std::nullopt;
    const char* device = cupsGetOption("device-uri", dest_->num_options, dest_->options);
    if (device == nullptr) return std::nullopt;
    const std::string uri = device;
    const std::string scheme = uri.substr(0, uri.find(':'));
    // A driverless printer whose set-up failed ends as a raw queue on its IPP address, and
    // takes line printer text as a document it cannot print, or prints as a mess.
    if (scheme != "ipp" && scheme != "ipps" && scheme != "http" && scheme != "https" &&
        scheme != "dnssd" && scheme != "implicitclass")
        return std::nullopt;
    return "queue " + name_ + " is raw but its printer is on the network (" + scheme +
           "): it gets the line printer's bytes unchanged, which such a printer may not print; "
           "a queue with the printer's own driver (or --job-format pdf) is safer";
}

Outcome CupsQueue::cancel(int id) {
    begin();
    if (cupsCancelDestJob(http_, dest_, id) > IPP_STATUS_OK_CONFLICTING) return failed(error());
    return {};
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
    begin();
    const char* kind = format == JobFormat::pdf ? CUPS_FORMAT_PDF : CUPS_FORMAT_RAW;
    std::optional<int> id;
    std::string error;
    if (cupsCreateDestJob(http_, dest_, info_, &job, title.c_str(), num_options, options) >
        IPP_STATUS_OK_CONFLICTING) {
        error = this->error();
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
        error = this->error();
        cupsCancelDestJob(http_, dest_, job);
    } else if (cupsWriteRequestData(http_, document.data(), document.size()) !=
               HTTP_STATUS_CONTINUE) {
        error = this->error();
        cupsFinishDestDocument(http_, dest_, info_);
        cupsCancelDestJob(http_, dest_, job);
    } else if (cupsFinishDestDocument(http_, dest_, info_) > IPP_STATUS_OK_CONFLICTING &&
               !gave_up_) {
        error = this->error();
    } else {
        // No answer once the document was sent: the server may have it all, and the job's
        // state will tell.
        id = job;
    }
    cupsFreeOptions(num_options, options);
    if (!id) return failed(error);
    // Known by its title until the server's own name for it is seen (state_of): a scheduler
    // that restarted without its jobs gives their ids to new ones.
    sent_[*id] = Sent{"", title};
    return Submitted{*id, false, {}};
}

Result<std::vector<JobFacts>> CupsQueue::jobs_answered(ipp_t* request) {
    ipp_t* response = ask(request);
    // No such job, or no such queue (a server restarted without it): no job to say of.
    if (response != nullptr && ippGetStatusCode(response) == IPP_STATUS_ERROR_NOT_FOUND) {
        ippDelete(response);
        return std::vector<JobFacts>();
    }
    if (response == nullptr || ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING) {
        const std::string why = error();
        ippDelete(response);
        return failed(why);
    }
    std::vector<JobFacts> jobs = job_groups(response, IPP_TAG_JOB);
    ippDelete(response);
    return jobs;
}

Result<JobState> CupsQueue::state(int id) {
    const Result<std::vector<JobFacts>> jobs = jobs_answered(job_request(id, job_attributes));
    if (!jobs) return jobs.failure();
    return jobs.value().empty() ? lost_job() : state_of(jobs.value().front());
}

Result<std::unordered_map<int, JobState>> CupsQueue::known_jobs() {
    // One question for all: every job of the queue the server still knows, ended ones too.
    ipp_t* request = queue_request(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(job_attributes)), nullptr, job_attributes);
    const Result<std::vector<JobFacts>> jobs = jobs_answered(request);
    if (!jobs) return jobs.failure();
    std::unordered_map<int, JobState> known;
    for (const JobFacts& job : jobs.value()) known.emplace(job.id, state_of(job));
    return known;
}

void CupsQueue::renew() {
    ipp_t* renew = queue_request(IPP_OP_RENEW_SUBSCRIPTION);
    ippAddInteger(renew, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id",
                  subscription_);
    ippAddInteger(renew, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration",
                  lease_seconds);
    ipp_t* renewed = ask(renew);
    if (renewed != nullptr && ippGetStatusCode(renewed) <= IPP_STATUS_OK_CONFLICTING)
        renewed_ = std::time(nullptr);
    ippDelete(renewed);
}

void CupsQueue::take_events() {
    if (subscription_ == 0) return;
    if (std::time(nullptr) - renewed_ > lease_seconds / 3) renew();
    ipp_t* request = queue_request(IPP_OP_GET_NOTIFICATIONS);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids",
                  subscription_);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers",
                  next_event_);
    ipp_t* response = ask(request);
    if (response == nullptr) return;  // asked again at the next sweep
    if (ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        // The server no longer has the subscription (it restarted without it): what ended
        // in between is not known.
        ippDelete(response);
        events_missed_ = true;
        subscribe();
        return;
    }
    // Ends of jobs this client did not send are not ours.
    for (const JobFacts& event : job_groups(response, IPP_TAG_EVENT_NOTIFICATION)) {
        if (event.sequence > next_event_) events_missed_ = true;  // dropped: too many at once
        next_event_ = std::max(next_event_, event.sequence + 1);
        const auto sent = sent_.find(event.id);
        if (event.state >= IPP_JSTATE_CANCELED && sent != sent_.end() &&
            sent->second.title == event.name)
            ended_[event.id] = described(event);
    }
    ippDelete(response);
}

Result<std::vector<JobState>> CupsQueue::states(const std::vector<int>& ids) {
    // The ends are taken as the server's events often, so that it never drops one for want of
    // room; the jobs are listed (a larger answer) now and then, or once all have ended, and
    // judged from the list.
    const auto now = std::chrono::steady_clock::now();
    take_events();
    const bool all_ended =
        std::all_of(ids.begin(), ids.end(), [this](int id) { return ended_.count(id) != 0; });
    if (now - listed_ < list_interval && !all_ended) {
        std::vector<JobState> all;
        all.reserve(ids.size());
        for (int id : ids) {
            const auto it = last_.find(id);
            all.push_back(it != last_.end() ? it->second : JobState{});
        }
        return all;
    }
    Result<std::unordered_map<int, JobState>> known = known_jobs();
    if (!known) return known.failure();
    listed_ = now;
    // After the list: a job that ended and was forgotten before the list was made has its
    // event by now.
    take_events();
    std::vector<JobState> all;
    all.reserve(ids.size());
    for (int id : ids) {
        all.push_back(judged(id, known.value()));
        if (all.back().ended) {
            last_.erase(id);
            ended_.erase(id);
        } else {
            last_[id] = all.back();
        }
    }
    return all;
}

JobState CupsQueue::judged(int id, const std::unordered_map<int, JobState>& known) {
    if (const auto it = known.find(id); it != known.end()) return it->second;
    if (const auto it = ended_.find(id); it != ended_.end()) return it->second;
    // Not among the queue's jobs: asked on its own, it may still be known, or lost.
    Result<JobState> alone = state(id);
    if (!alone) {
        JobState unknown;
        unknown.what = "the print server did not say: " + alone.why();
        return unknown;
    }
    if (alone.value().lost && events_missed_)
        alone.value().what =
            "lost by the print server (it forgot the job before it was seen to end: it may "
            "have printed)";
    return alone.value();
}

JobState CupsQueue::state_of(const JobFacts& job) {
    const auto mine = sent_.find(job.id);
    if (mine == sent_.end()) return described(job);
    Sent& sent = mine->second;
    // The first answer with our title gives the server's own name for the job; from then on
    // that name, which no other job has, tells ours from a new one of the same id.
    if (sent.uuid.empty() && !job.uuid.empty() && job.name == sent.title) sent.uuid = job.uuid;
    if (sent.uuid.empty() ? job.name != sent.title : job.uuid != sent.uuid) return lost_job();
    return described(job);
}

}  // namespace acctstmt
