#pragma once

#include "app/resources/ResourceReference.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

// A colour of the application: its name inside the bundle that holds it. Any thread.
class ColorResource final : public ResourceReference {
public:
    ColorResource(std::string name, std::shared_ptr<NSBundle> bundle)
        : ResourceReference(std::move(name), std::move(bundle)) {}

    friend bool operator==(const ColorResource& a, const ColorResource& b) { return a.equals(b); }
};

template <> struct std::hash<ColorResource> {
    std::size_t operator()(const ColorResource& value) const { return value.hashValue(); }
};
