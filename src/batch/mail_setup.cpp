/*
 * Gathers what a mailing run needs into one MailIo: contacts, settings, the mail's text and the
 * log of what was sent. The first failure ends it, said with the name of the file concerned. The
 * log comes last, so a mistake in the other files is reported before a log is opened or begun. The
 * server is left for Mail::open to add.
 */
#include "batch/mail_setup.hpp"

#include <array>
#include <cstdio>

#include "base/text.hpp"

namespace acctstmt::batch {

std::string default_mail_settings(const UserPlaces& user) {
    // A relative config_home counts as unset; with home empty as well the path is
    // ./.config/acctstmt/mail.conf.
    if (!user.config_home.empty() && user.config_home.front() == '/')
        return user.config_home + "/acctstmt/mail.conf";
    return (user.home.empty() ? std::string(".") : user.home) + "/.config/acctstmt/mail.conf";
}

std::string default_mail_log(const BatchOptions& options, CalendarDate today) {
    std::array<char, 32> name{};
    // The remainders bound the digits: with a four-digit year the name is 25 characters, within
    // the 32 of the buffer.
    std::snprintf(name.data(), name.size(), "acctstmt-mail-%04d-%02d.log", today.year % 10000,
                  today.month % 100);
    return beside(options.output.value_or(""), name.data());
}

Result<MailIo> prepare_mail(const BatchOptions& options, CalendarDate today, TextFiles& files,
                            LogPort* log, const UserPlaces& user) {
    MailIo mail;
    // options.mail must be set; Mail::open returns before this call when it is not.
    mail.contacts_name = *options.mail;
    const Result<std::string> contacts_text = files.read(*options.mail);
    if (!contacts_text) return failed(contacts_text.said_in(*options.mail));
    Result<Contacts> contacts = Contacts::read(contacts_text.value());
    if (!contacts) return failed(contacts.said_in(*options.mail));
    mail.contacts = std::move(contacts.value());

    const std::string settings_name = options.mail_settings.value_or(default_mail_settings(user));
    const Result<std::string> settings_text = files.read(settings_name, Trust::secret);
    if (!settings_text) return failed(settings_text.said_in(settings_name));
    Result<MailSettings> settings = parse_mail_settings(settings_text.value());
    if (!settings) return failed(settings.said_in(settings_name));
    mail.settings = std::move(settings.value());
    mail.text = default_mail_text;
    if (!mail.settings.text_file.empty()) {
        const std::string text_name = beside(settings_name, mail.settings.text_file);
        const Result<std::string> text = files.read(text_name, Trust::settings);
        if (!text) return failed(text.said_in(text_name));
        // Checked here because fill_mail_template copies an unknown field into the mail without
        // failing.
        if (const Outcome ok = check_mail_template(text.value()); !ok)
            return failed(ok.said_in(text_name));
        mail.text = text.value();
    }

    mail.log_name = options.mail_log.value_or(default_mail_log(options, today));
    Result<std::string> log_text = std::string();
    if (log == nullptr) {
        // A dry run writes nothing: a log not there yet lists nothing.
        if (files.may_exist(mail.log_name)) log_text = files.read(mail.log_name);
    } else {
        log_text = log->open(mail.log_name);
    }
    if (!log_text) return failed(log_text.said_in(mail.log_name));
    Result<SentLog> sent = SentLog::read(log_text.value());
    if (!sent) return failed(sent.said_in(mail.log_name));
    mail.sent = std::move(sent.value());
    // Empty text means a new log, which gets its heading before any entry. In a dry run log is
    // null and nothing is written.
    if (log != nullptr && log_text.value().empty()) {
        if (const Outcome begun = log->append(SentLog::heading()); !begun)
            return failed(begun.said_in(mail.log_name));
    }
    mail.log = log;
    return mail;
}

}  // namespace acctstmt::batch
