#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

struct XXH3_state_s;

// A seeded streaming hasher (64-bit XXH3) that resource references feed their parts into.
// Not copyable: it owns its hashing state. One thread at a time.
class ResourceHasher {
public:
    explicit ResourceHasher(std::uint64_t seed);
    ResourceHasher(const ResourceHasher&) = delete;
    ResourceHasher& operator=(const ResourceHasher&) = delete;

    // Feeds the length and then the bytes, so that adjacent texts cannot run into each other:
    // "ab" then "c" hashes apart from "a" then "bc".
    void combine(std::string_view bytes);
    void combine(std::uint64_t value);

    // The hash of everything fed so far; feeding may go on afterwards.
    std::uint64_t finalize() const;

private:
    struct StateDeleter {
        void operator()(XXH3_state_s* state) const;
    };
    std::unique_ptr<XXH3_state_s, StateDeleter> state_;
};
