#pragma once
// A CUPS destination that takes each statement as a raw print job.

#include <cups/cups.h>

#include <string>

namespace vlpt {

class CupsQueue {
public:
    CupsQueue() = default;
    CupsQueue(const CupsQueue&) = delete;
    CupsQueue& operator=(const CupsQueue&) = delete;
    ~CupsQueue();

    // Finds the destination on the usual server (CUPS_SERVER, client.conf, the local
    // socket). Empty when it is there, else why not, in one line.
    std::string open(const std::string& name);
    // One raw job (no filtering) with this title. Empty when CUPS took it, else what it said.
    std::string print(const std::string& bytes, const std::string& title);

private:
    http_t* http_ = nullptr;
    cups_dest_t* dest_ = nullptr;
    cups_dinfo_t* info_ = nullptr;
};

}  // namespace vlpt
