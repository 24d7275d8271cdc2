/*
 * Sends a statement to a CUPS destination as a raw job over one connection. open() has to succeed
 * first: it makes the connection, the destination and its details, which print() uses for each job
 * and the destructor releases. A job is created, given its single document and finished, and a
 * failure comes back as text, empty meaning success.
 */
#include "cups_queue.hpp"

#include <cups/cups.h>

#include <cerrno>
#include <cstring>

namespace vlpt {

namespace {

std::string last_error() {
    const char* text = cupsLastErrorString();
    return text != nullptr && *text != '\0' ? text : ippErrorString(cupsLastError());
}

}  // namespace

// open() may have stopped halfway, so each handle is checked; the connection, made first, is
// closed last.
CupsQueue::~CupsQueue() {
    if (info_ != nullptr) cupsFreeDestInfo(info_);
    if (dest_ != nullptr) cupsFreeDests(1, dest_);
    if (http_ != nullptr) httpClose(http_);
}

std::string CupsQueue::open(const std::string& name) {
    const std::string server = cupsServer();
    http_ = httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 10000,
                         nullptr);
    if (http_ == nullptr) return "cannot reach the print server " + server + ": " + last_error();
    dest_ = cupsGetNamedDest(http_, name.c_str(), nullptr);
    if (dest_ == nullptr) return "no print queue '" + name + "' on the print server " + server;
    info_ = cupsCopyDestInfo(http_, dest_);
    if (info_ == nullptr)
        return "cannot ask the print server about '" + name + "': " + last_error();
    return {};
}

std::string CupsQueue::print(const std::string& bytes, const std::string& title) {
    int job = 0;
    // Statuses up to this one are successes, some with warnings; anything above is an error.
    if (cupsCreateDestJob(http_, dest_, info_, &job, title.c_str(), 0, nullptr) >
        IPP_STATUS_OK_CONFLICTING)
        return last_error();
    if (cupsStartDestDocument(http_, dest_, info_, job, title.c_str(), CUPS_FORMAT_RAW, 0, nullptr,
                              1) != HTTP_STATUS_CONTINUE) {
        // Copied before the cancel, whose own outcome would replace CUPS's last error.
        std::string error = last_error();
        cupsCancelDestJob(http_, dest_, job);
        return error;
    }
    if (cupsWriteRequestData(http_, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
        std::string error = last_error();
        cupsFinishDestDocument(http_, dest_, info_);
        cupsCancelDestJob(http_, dest_, job);
        return error;
    }
    if (cupsFinishDestDocument(http_, dest_, info_) > IPP_STATUS_OK_CONFLICTING)
        return last_error();
    return {};
}

}  // namespace vlpt
