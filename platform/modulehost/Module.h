#pragma once

#include <concepts>
#include <memory>
#include <string>

namespace modulehost {

class AppContext;

// How a module describes itself to the host.
struct ModuleDefinition {
    // The name under which the registry keeps the module.
    std::string name;
};

// A native module. The host makes it with its application context, which the module refers to
// weakly: the context owns the runtime's modules, not the other way round. The definition may
// be asked from any thread.
class Module {
public:
    explicit Module(const std::shared_ptr<AppContext>& appContext) : appContext_(appContext) {}
    virtual ~Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    virtual ModuleDefinition definition() const = 0;
    // nullptr once the context is gone.
    std::shared_ptr<AppContext> appContext() const { return appContext_.lock(); }

private:
    std::weak_ptr<AppContext> appContext_;
};

// What a module class must offer the host.
template <class T>
concept ModuleType = std::derived_from<T, Module> && std::constructible_from < T,
        const std::shared_ptr<AppContext>
& > ;

// A module class, as a list names it: the way to construct one. Two are equal when they name
// the same class. Immutable; any thread.
class ModuleClass {
public:
    template <ModuleType T> static ModuleClass of() { return ModuleClass(&construct<T>); }

    std::shared_ptr<Module> create(const std::shared_ptr<AppContext>& appContext) const {
        return construct_(appContext);
    }

    bool operator==(const ModuleClass&) const = default;

private:
    using Construct = std::shared_ptr<Module> (*)(const std::shared_ptr<AppContext>&);

    explicit ModuleClass(Construct construct) : construct_(construct) {}

    template <ModuleType T>
    static std::shared_ptr<Module> construct(const std::shared_ptr<AppContext>& appContext) {
        return std::make_shared<T>(appContext);
    }

    Construct construct_;
};

} // namespace modulehost
