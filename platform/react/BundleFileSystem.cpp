#include "platform/react/BundleFileSystem.h"

#include "platform/foundation/NSFileManager.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileScheme = "file://";

[[noreturn]] void fail(std::string_view uri, const std::string& why) {
    throw BundleFileSystemError("'" + std::string(uri) + "' " + why);
}

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const auto high = i + 2 < text.size() ? hexDigit(text[i + 1]) : std::nullopt;
        const auto low = i + 2 < text.size() ? hexDigit(text[i + 2]) : std::nullopt;
        if (!high || !low) {
            return std::nullopt;
        }
        out += static_cast<char>(*high * 16 + *low);
        i += 2;
    }
    return out;
}

bool hasFileScheme(std::string_view uri) {
    if (uri.size() < kFileScheme.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kFileScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(uri[i])) != kFileScheme[i]) {
            return false;
        }
    }
    return true;
}

// The components of an absolute path, without empty and "." ones; none when one is "..".
std::optional<std::vector<std::string>> componentsOf(std::string_view path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view component = path.substr(start, end - start);
        if (component == "..") {
            return std::nullopt;
        }
        if (!component.empty() && component != ".") {
            components.emplace_back(component);
        }
        start = end + 1;
    }
    return components;
}

} // namespace

BundleFileSystem::BundleFileSystem(std::string containerPath)
    : container_(fs::path(std::move(containerPath)).lexically_normal()) {}

fs::path BundleFileSystem::resolve(std::string_view uri) const {
    if (!hasFileScheme(uri)) {
        fail(uri, "is not a file:// URL");
    }
    const std::string_view rest = uri.substr(kFileScheme.size());
    if (!rest.starts_with('/')) {
        fail(uri, "names a host; only file:///absolute/path URLs are accepted");
    }
    if (rest.find_first_of("?#") != std::string_view::npos) {
        fail(uri, "has a query or a fragment");
    }
    const auto path = percentDecoded(rest);
    if (!path || path->find('\0') != std::string::npos) {
        fail(uri, "is not a well-formed file URL");
    }
    const auto components = componentsOf(*path);
    if (!components) {
        fail(uri, "contains a '..' component");
    }
    const auto container = componentsOf(container_.string());
    const bool inside = container && components->size() > container->size() &&
                        std::equal(container->begin(), container->end(), components->begin());
    if (!inside) {
        fail(uri, "is outside the app's data container");
    }
    // The folders on the way may not be links: one could lead out of the container.
    fs::path resolved = container_;
    for (std::size_t i = container->size(); i < components->size(); ++i) {
        resolved /= (*components)[i];
        if (i + 1 == components->size()) {
            break;
        }
        std::error_code ec;
        const auto status = fs::symlink_status(resolved, ec);
        if (ec || !fs::exists(status)) {
            continue; // nothing there yet, so nothing below it either
        }
        if (fs::is_symlink(status)) {
            fail(uri, "passes through a symbolic link");
        }
    }
    return resolved;
}

void BundleFileSystem::writeFile(std::string_view uri, std::string_view text) const {
    const fs::path path = resolve(uri);
    std::error_code ec;
    if (!fs::is_directory(path.parent_path(), ec)) {
        fail(uri, "is in a folder that does not exist");
    }
    NSError error;
    if (!writeFileAtomically(path.string(), text, &error)) {
        fail(uri, "cannot be written: " + error.localizedDescription);
    }
}

void BundleFileSystem::makeDirectory(std::string_view uri, Intermediates intermediates) const {
    const fs::path path = resolve(uri);
    std::error_code ec;
    if (intermediates == Intermediates::Create) {
        fs::create_directories(path, ec);
    } else if (!fs::is_directory(path.parent_path(), ec)) {
        fail(uri, "is in a folder that does not exist");
    } else if (!fs::create_directory(path, ec) && !ec) {
        fail(uri, "already exists");
    }
    if (ec) {
        fail(uri, "cannot be made: " + ec.message());
    }
}

void BundleFileSystem::deleteItem(std::string_view uri) const {
    const fs::path path = resolve(uri);
    NSError error;
    if (!NSFileManager::defaultManager()->removeItemAtURL(NSURL::fileURLWithPath(path.string()),
                                                          &error)) {
        fail(uri, error.code == NSFileNoSuchFileError
                      ? "does not exist"
                      : "cannot be deleted: " + error.localizedDescription);
    }
}
