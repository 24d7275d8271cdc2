#pragma once
// What a month-end run with --mail needs, read and checked before the data files are: the
// contacts, the settings and their text, and the sent log.

#include <string>

#include "base/result.hpp"
#include "batch/options.hpp"
#include "batch/run.hpp"
#include "platform/clock.hpp"
#include "platform/text_files.hpp"

namespace acctstmt::batch {

// Where the user's own files are: $XDG_CONFIG_HOME and $HOME, empty when unset.
struct UserPlaces {
    std::string config_home;
    std::string home;
};

// The mail of the run, without its server. `log`: the sent log to open, lock and begin
// (none in a dry run, which writes nothing and reads a log only when there is one). Why not,
// said whole with its file: "FILE:LINE: why".
Result<MailIo> prepare_mail(const BatchOptions& options, CalendarDate today, TextFiles& files,
                            LogPort* log, const UserPlaces& user);

// The user's mail settings file.
std::string default_mail_settings(const UserPlaces& user);

// This month's sent log beside the printout: a log of last month must not keep this month's
// statements from going.
std::string default_mail_log(const BatchOptions& options, CalendarDate today);

}  // namespace acctstmt::batch
