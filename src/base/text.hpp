#pragma once
// Small text helpers every layer may use.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace acctstmt {

// `text` without the `blanks` at either end.
inline std::string_view trimmed(std::string_view text, std::string_view blanks = " \t") {
    const std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// The directory holding `path`: "." when it names none, "/" for a file at the root.
inline std::string parent_path(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

// The last part of `path`, after its last slash.
inline std::string_view file_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// `name` taken relative to the directory of `file` (as it stands, when absolute or when `file`
// names no directory).
inline std::string beside(std::string_view file, std::string_view name) {
    if (name.empty() || name.front() == '/' || file.find('/') == std::string_view::npos)
        return std::string(name);
    return parent_path(file) + (file.rfind('/') == 0 ? "" : "/") + std::string(name);
}

// The fields of a tab-separated line.
inline std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        const std::size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
        if (tab == std::string_view::npos) return fields;
        at = tab + 1;
    }
}

// A tab-separated line of `fields`, ending in a line end: a tab or line end inside a field
// (a server's reply, a reason) becomes a blank, so it cannot cut the line in two.
inline std::string tab_separated(const std::vector<std::string_view>& fields) {
    std::size_t size = fields.size() + 1;
    for (const std::string_view f : fields) size += f.size();
    std::string out;
    out.reserve(size);  // one line a statement of a month-end run: made in one piece
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += '\t';
        const std::size_t at = out.size();
        out.append(fields[i]);
        std::replace_if(
            out.begin() + static_cast<std::ptrdiff_t>(at), out.end(),
            [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    }
    out += '\n';
    return out;
}

}  // namespace acctstmt
