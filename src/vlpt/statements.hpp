#pragma once
// The printer's byte stream cut into statements. A statement ends with its form feed line
// ("\f\r\n"), unless what follows at once is the rule of the page break inside a statement.

#include <string>
#include <string_view>
#include <vector>

namespace vlpt {

class StatementSplitter {
public:
    // Takes the bytes as they arrive; statements they complete are appended to `done`.
    void feed(std::string_view bytes, std::vector<std::string>& done);
    // Nothing more came for a while: a statement waiting after its form feed line is done.
    void quiet(std::vector<std::string>& done);
    // The command has ended: what is left, complete or cut short, is the last one.
    void finish(std::vector<std::string>& done);
    // The bytes so far end with a form feed line, so a pause would end the statement.
    bool waiting() const { return after_form_feed_; }

private:
    std::string current_;
    bool after_form_feed_ = false;
};

}  // namespace vlpt
