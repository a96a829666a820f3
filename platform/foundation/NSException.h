#pragma once

#include <stdexcept>
#include <string>

// An exception raised by the platform; uncaught, it ends the process as on the device.
class NSException : public std::runtime_error {
public:
    NSException(std::string name, const std::string& reason)
        : std::runtime_error(reason), name_(std::move(name)) {}
    const std::string& name() const { return name_; }

private:
    std::string name_;
};
