/*
 * Wraps the XXH3 streaming calls. The constructor allocates and seeds a state, the combine
 * overloads feed it, finalize digests it without ending it, and the deleter frees it.
 */
#include "app/resources/ResourceHasher.h"

#include <xxhash.h>

#include <new>

void ResourceHasher::StateDeleter::operator()(XXH3_state_s* state) const {
    XXH3_freeState(state);
}

ResourceHasher::ResourceHasher(std::uint64_t seed) : state_(XXH3_createState()) {
    // Allocation failure throws, so an object never holds a null state.
    if (!state_) {
        throw std::bad_alloc();
    }
    XXH3_64bits_reset_withSeed(state_.get(), seed);
}

void ResourceHasher::combine(std::string_view bytes) {
    combine(static_cast<std::uint64_t>(bytes.size()));
    XXH3_64bits_update(state_.get(), bytes.data(), bytes.size());
}

void ResourceHasher::combine(std::uint64_t value) {
    XXH3_64bits_update(state_.get(), &value, sizeof value);
}

std::uint64_t ResourceHasher::finalize() const {
    return XXH3_64bits_digest(state_.get());
}
