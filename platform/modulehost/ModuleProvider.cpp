/*
 * Finds the application's module provider by runtime class name, falling back to the empty base
 * provider.
 */
#include "platform/modulehost/ModuleProvider.h"

#include "platform/foundation/NSBundle.h"

namespace modulehost {

namespace {

std::shared_ptr<ModuleProvider> makeProviderNamed(std::string_view name) {
    const runtime::Class* cls = NSClassFromString(name);
    // Null for a name no class has or a class outside ModuleProvider's tree; the cast below also
    // gives null for an instance that is not a provider.
    if (!cls || !cls->isSubclassOfClass(ModuleProvider::classObject())) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<ModuleProvider>(cls->allocInit());
}

} // namespace

const runtime::Class& ModuleProvider::classObject() {
    static const runtime::Class cls =
        runtime::Class::of<ModuleProvider>("ModuleHostModuleProvider", NSObject::classObject());
    return cls;
}

std::shared_ptr<ModuleProvider> findModuleProvider(const NSDictionary* infoDictionary) {
    const Value* bundleName =
        infoDictionary ? valueForKey(*infoDictionary, "CFBundleName") : nullptr;
    // A missing dictionary, a missing name or a name that is not a string skips the prefixed
    // lookup.
    if (bundleName && bundleName->asString()) {
        // For a bundle named Shop this tries the class Shop.ModuleListProvider.
        const std::string prefixed =
            *bundleName->asString() + "." + std::string(kModuleProviderClassName);
        if (auto provider = makeProviderNamed(prefixed)) {
            return provider;
        }
    }
    if (auto provider = makeProviderNamed(kModuleProviderClassName)) {
        return provider;
    }
    return std::make_shared<ModuleProvider>();
}

std::shared_ptr<ModuleProvider> findModuleProvider() {
    return findModuleProvider(NSBundle::mainBundle()->infoDictionary());
}

} // namespace modulehost
