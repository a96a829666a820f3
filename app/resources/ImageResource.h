#pragma once

#include "app/resources/ResourceReference.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

// An image of the application: its name inside the bundle that holds it. Any thread.
class ImageResource final : public ResourceReference {
public:
    ImageResource(std::string name, std::shared_ptr<NSBundle> bundle)
        : ResourceReference(std::move(name), std::move(bundle)) {}

    friend bool operator==(const ImageResource& a, const ImageResource& b) { return a.equals(b); }
};

template <> struct std::hash<ImageResource> {
    std::size_t operator()(const ImageResource& value) const { return value.hashValue(); }
};
