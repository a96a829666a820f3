/*
 * Test helpers for provider lookup. ProviderScript holds the answers a test wants, and
 * ScriptedProvider returns copies of them from each ModuleProvider method. RegisteredClass puts a
 * runtime class into the shared ClassRegistry while the object lives and removes it in its
 * destructor, so the test's scope bounds the registration. Its provider() maker builds a class
 * whose factory makes a ScriptedProvider with the given script.
 */
#pragma once

#include "platform/modulehost/ModuleProvider.h"
#include "platform/runtime/NSObject.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// What a test's provider answers.
struct ProviderScript {
    // Every field has a default, so designated initializers can name only the fields a test needs.
    std::string tag = {};
    std::vector<modulehost::ModuleClass> modules = {};
    std::vector<const runtime::Class*> subscribers = {};
    std::vector<modulehost::ReactDelegateHandlerEntry> handlers = {};
    modulehost::CodeSignEntitlements entitlements = {};
};

class ScriptedProvider final : public modulehost::ModuleProvider {
public:
    explicit ScriptedProvider(ProviderScript script) : script_(std::move(script)) {}

    const std::string& tag() const { return script_.tag; }
    std::vector<modulehost::ModuleClass> moduleClasses() const override { return script_.modules; }
    std::vector<const runtime::Class*> appDelegateSubscribers() const override {
        return script_.subscribers;
    }
    std::vector<modulehost::ReactDelegateHandlerEntry> reactDelegateHandlers() const override {
        return script_.handlers;
    }
    modulehost::CodeSignEntitlements codeSignEntitlements() const override {
        return script_.entitlements;
    }

private:
    ProviderScript script_;
};

// A class in the runtime's registry for as long as the object lives.
class RegisteredClass {
public:
    RegisteredClass(std::string name, const runtime::Class& superclass,
                    runtime::Class::Factory make)
        : cls_(std::move(name), &superclass, std::move(make)) {
        // Registered only after cls_ is fully built. Once this object is destroyed, lookups by
        // this name no longer find the class.
        runtime::ClassRegistry::shared().registerClass(cls_);
    }
    ~RegisteredClass() { runtime::ClassRegistry::shared().unregisterClassForTesting(cls_); }
    // Copying is removed, because a second copy would unregister the same class again in its
    // destructor.
    RegisteredClass(const RegisteredClass&) = delete;
    RegisteredClass& operator=(const RegisteredClass&) = delete;

    // A provider class whose instances follow script.
    static std::unique_ptr<RegisteredClass> provider(std::string name, ProviderScript script) {
        return std::make_unique<RegisteredClass>(
            std::move(name), modulehost::ModuleProvider::classObject(),
            [script = std::move(script)] { return std::make_shared<ScriptedProvider>(script); });
    }
    // A class that is not a provider.
    static std::unique_ptr<RegisteredClass> plainObject(std::string name) {
        return std::make_unique<RegisteredClass>(std::move(name), NSObject::classObject(),
                                                 [] { return std::make_shared<NSObject>(); });
    }

private:
    runtime::Class cls_;
};
