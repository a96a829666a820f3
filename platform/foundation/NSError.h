#pragma once

#include <string>

// A failure report, handed back through an optional out-parameter.
struct NSError {
    std::string domain;
    int code = 0;
    std::string localizedDescription;
};

// Fills *error when the caller asked for it.
inline void setError(NSError* error, std::string domain, int code, std::string description) {
    if (error) {
        *error = NSError{std::move(domain), code, std::move(description)};
    }
}
