#pragma once

#include <string>
#include <string_view>

// A URL value: a file location or any absolute URL text. Immutable; any thread.
class NSURL {
public:
    // A file URL for an absolute path.
    static NSURL fileURLWithPath(std::string path);
    // Any URL text, kept as given (for links from outside).
    static NSURL URLWithString(std::string text);

    bool isFileURL() const { return isFile_; }
    // For a file URL, its path; otherwise the text after the scheme and authority.
    const std::string& path() const { return path_; }
    // The full text: "file://" with the percent-encoded path for a file URL.
    std::string absoluteString() const;
    // The scheme in lower case, or empty when the text has none.
    std::string scheme() const;

    // The location of a relative path below this one; slashes in the component are kept.
    NSURL URLByAppendingPathComponent(std::string_view component) const;

    bool operator==(const NSURL&) const = default;

private:
    NSURL(bool isFile, std::string text, std::string path)
        : isFile_(isFile), text_(std::move(text)), path_(std::move(path)) {}

    bool isFile_ = false;
    std::string text_; // the URL text as given; empty for file URLs
    std::string path_;
};
