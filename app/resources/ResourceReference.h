#pragma once

#include "app/resources/ResourceHasher.h"
#include "platform/foundation/NSBundle.h"

#include <cstdint>
#include <memory>
#include <string>

// What ColorResource and ImageResource share: a resource of the application named by its name
// inside the bundle that holds it. Both parts are fixed when the value is made; a copy shares
// the bundle object.
//
// Equality is left to each derived type, so that a colour never compares with an image.
// Any thread.
class ResourceReference {
public:
    const std::string& name() const { return name_; }
    const std::shared_ptr<NSBundle>& bundle() const { return bundle_; }

    // Feeds the canonical form of the name, then the bundle's own hash, so that equal values
    // feed alike.
    void hashInto(ResourceHasher& hasher) const;
    std::uint64_t hashValue() const;
    std::uint64_t hashValue(std::uint64_t seed) const;

protected:
    // The bundle must not be null.
    ResourceReference(std::string name, std::shared_ptr<NSBundle> bundle);

    // Names first, under canonical equivalence; only when they agree is the bundle of this value
    // asked whether it equals the other's.
    bool equals(const ResourceReference& other) const;

private:
    std::string name_;
    std::shared_ptr<NSBundle> bundle_;
};
