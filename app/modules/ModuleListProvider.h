#pragma once

#include "platform/modulehost/ModuleProvider.h"

// What the module host loads for this application: its native modules, its application-
// delegate subscribers, no runtime-delegate handlers, and its code-signing entitlements. The
// host finds the class by its runtime name and makes an instance for each read; nothing in the
// shell names it. Keeps nothing: every call builds its answer anew. Any thread.
class ModuleListProvider final : public modulehost::ModuleProvider {
public:
    static const runtime::Class& classObject();

    std::vector<modulehost::ModuleClass> moduleClasses() const override;
    std::vector<const runtime::Class*> appDelegateSubscribers() const override;
    std::vector<modulehost::ReactDelegateHandlerEntry> reactDelegateHandlers() const override;
    modulehost::CodeSignEntitlements codeSignEntitlements() const override;
};
