#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace runtime {
class Class;
}

// The root of every class that the object runtime can find by name.
class NSObject {
public:
    NSObject() = default;
    virtual ~NSObject() = default;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;

    static const runtime::Class& classObject();
};

namespace runtime {

// A class as the object runtime knows it: its name, its superclass and how to make an instance
// (allocation and plain init). Immutable; any thread.
class Class {
public:
    using Factory = std::function<std::shared_ptr<NSObject>()>;

    Class(std::string name, const Class* superclass, Factory make)
        : name_(std::move(name)), superclass_(superclass), make_(std::move(make)) {}
    Class(const Class&) = delete;
    Class& operator=(const Class&) = delete;

    // A class whose instances are made with T's default constructor.
    template <class T> static Class of(std::string name, const Class& superclass) {
        return Class(std::move(name), &superclass,
                     [] { return std::static_pointer_cast<NSObject>(std::make_shared<T>()); });
    }

    const std::string& name() const { return name_; }
    const Class* superclass() const { return superclass_; }
    // True for the class itself and every class that derives from other.
    bool isSubclassOfClass(const Class& other) const;
    // A new instance; nullptr for a class that cannot be instantiated.
    std::shared_ptr<NSObject> allocInit() const { return make_ ? make_() : nullptr; }

private:
    std::string name_;
    const Class* superclass_;
    Factory make_;
};

// The process's classes by runtime name. Registration happens at load time; lookup from any
// thread after that.
class ClassRegistry {
public:
    static ClassRegistry& shared();

    void registerClass(const Class& cls);
    // nullptr when no class has that name.
    const Class* lookUpClass(std::string_view name) const;
    void unregisterClassForTesting(const Class& cls);

private:
    mutable std::mutex mutex_;
    std::map<std::string, const Class*, std::less<>> classes_;
};

// Registers a class when the executable is loaded. Declare it with kClassRegistrationPriority
// so that every class is known before load-time hooks (which use kLoadHookPriority) look
// classes up, whatever the order of translation units:
//   [[gnu::init_priority(runtime::kClassRegistrationPriority)]] static runtime::RegisterClass
//   r{...};
inline constexpr int kClassRegistrationPriority = 1000;
inline constexpr int kLoadHookPriority = 2000;

struct RegisterClass {
    explicit RegisterClass(const Class& cls) { ClassRegistry::shared().registerClass(cls); }
};

} // namespace runtime

// The runtime name of a class.
std::string NSStringFromClass(const runtime::Class& cls);
// The class of that name, or nullptr.
const runtime::Class* NSClassFromString(std::string_view name);
