/*
 * Gathers bytes in current_ and holds a statement back once it ends in a form feed line, until the
 * next byte, a pause or the end of the stream settles whether it is complete.
 */
#include "vlpt/statements.hpp"

namespace vlpt {

void StatementSplitter::feed(std::string_view bytes, std::vector<std::string>& done) {
    for (char b : bytes) {
        if (after_form_feed_) {
            after_form_feed_ = false;
            // The page break's rule follows its form feed line at once; anything else begins
            // the next statement.
            if (b != '=') {
                done.push_back(std::move(current_));
                current_.clear();
            }
        }
        current_ += b;
        // Tests the gathered text, not the chunk, so a sequence split over two feed calls is still
        // found.
        if (b == '\n' && current_.size() >= 3 &&
            current_.compare(current_.size() - 3, 3, "\f\r\n") == 0)
            after_form_feed_ = true;
    }
}

void StatementSplitter::quiet(std::vector<std::string>& done) {
    if (!after_form_feed_) return;
    after_form_feed_ = false;
    done.push_back(std::move(current_));
    current_.clear();
}

void StatementSplitter::finish(std::vector<std::string>& done) {
    after_form_feed_ = false;
    if (!current_.empty()) done.push_back(std::move(current_));
    current_.clear();
}

}  // namespace vlpt
