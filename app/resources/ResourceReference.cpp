/*
 * Implements equality and hashing for resource references. The name goes through the string
 * helpers, the bundle through its own isEqual and hash, and each hashValue builds a fresh hasher.
 */
#include "app/resources/ResourceReference.h"

#include "platform/foundation/NSString.h"

#include <cassert>
#include <utility>

ResourceReference::ResourceReference(std::string name, std::shared_ptr<NSBundle> bundle)
    : name_(std::move(name)), bundle_(std::move(bundle)) {
    assert(bundle_ && "a resource reference needs the bundle that holds the resource");
}

bool ResourceReference::equals(const ResourceReference& other) const {
    return isEqualToString(name_, other.name_) && bundle_->isEqual(*other.bundle_);
}

void ResourceReference::hashInto(ResourceHasher& hasher) const {
    hasher.combine(canonicalForm(name_));
    hasher.combine(static_cast<std::uint64_t>(bundle_->hash()));
}

std::uint64_t ResourceReference::hashValue() const {
    // Seed 0 is the one that std::hash uses through both derived types.
    return hashValue(0);
}

std::uint64_t ResourceReference::hashValue(std::uint64_t seed) const {
    ResourceHasher hasher(seed);
    hashInto(hasher);
    return hasher.finalize();
}
