/*
 * URL values of two kinds. File URLs keep only a path and build their text on demand with
 * percent-encoding. Other URLs keep the text as given, plus a path parsed from it once at
 * construction. scheme, absoluteString and URLByAppendingPathComponent each branch on the kind.
 */
#include "platform/foundation/NSURL.h"

#include <cctype>

namespace {

bool isUnreservedInPath(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' ||
           c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' ||
           c == '+' || c == ',' || c == ';' || c == '=' || c == ':' || c == '@';
}

// Every byte outside the set becomes %XX with upper-case hex, each byte of a multi-byte character
// included: "a b" gives "a%20b" and "é" (C3 A9) gives "%C3%A9".
std::string percentEncodedPath(const std::string& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if (isUnreservedInPath(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// A scheme is a letter followed by letters, digits, "+", "-" or ".".
bool isScheme(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) {
        return false;
    }
    for (unsigned char c : text) {
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

} // namespace

NSURL NSURL::fileURLWithPath(std::string path) {
    return NSURL(true, {}, std::move(path));
}

NSURL NSURL::URLWithString(std::string text) {
    std::string_view rest = text;
    // Text without a scheme is a relative reference: all of it up to the query is the path.
    if (const auto colon = text.find(':');
        colon != std::string::npos && isScheme(rest.substr(0, colon))) {
        rest.remove_prefix(colon + 1);
        if (rest.starts_with("//")) {
            const auto slash = rest.find('/', 2);
            rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
        }
    }
    // The query and the fragment are not part of the path.
    std::string path(rest.substr(0, rest.find_first_of("?#")));
    return NSURL(false, std::move(text), std::move(path));
}

std::string NSURL::absoluteString() const {
    return isFile_ ? "file://" + percentEncodedPath(path_) : text_;
}

std::string NSURL::scheme() const {
    if (isFile_) {
        return "file";
    }
    const auto colon = text_.find(':');
    // The same scheme test as URLWithString, so text it treated as relative reports no scheme.
    if (colon == std::string::npos || !isScheme(std::string_view(text_).substr(0, colon))) {
        return {};
    }
    std::string scheme = text_.substr(0, colon);
    for (char& c : scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

NSURL NSURL::URLByAppendingPathComponent(std::string_view component) const {
    std::string path = path_;
    // "/a" plus "b" gives "/a/b". A non-file result is parsed again from its text with the
    // component appended, so its path comes from that new text.
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += component;
    if (isFile_) {
        return fileURLWithPath(std::move(path));
    }
    return URLWithString(text_ + (text_.ends_with('/') ? "" : "/") + std::string(component));
}
