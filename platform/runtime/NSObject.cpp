#include "platform/runtime/NSObject.h"

const runtime::Class& NSObject::classObject() {
    static const runtime::Class cls("NSObject", nullptr,
                                    [] { return std::make_shared<NSObject>(); });
    return cls;
}

namespace runtime {

bool Class::isSubclassOfClass(const Class& other) const {
    for (const Class* cls = this; cls; cls = cls->superclass_) {
        if (cls == &other) {
            return true;
        }
    }
    return false;
}

ClassRegistry& ClassRegistry::shared() {
    // Built on first use, so that registration works from any translation unit at load time,
    // and never destroyed, so that nothing looks into a dead registry at exit.
    static ClassRegistry* instance = new ClassRegistry;
    return *instance;
}

void ClassRegistry::registerClass(const Class& cls) {
    std::lock_guard lock(mutex_);
    classes_.insert_or_assign(cls.name(), &cls);
}

const Class* ClassRegistry::lookUpClass(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second;
}

void ClassRegistry::unregisterClassForTesting(const Class& cls) {
    std::lock_guard lock(mutex_);
    if (auto it = classes_.find(cls.name()); it != classes_.end() && it->second == &cls) {
        classes_.erase(it);
    }
}

} // namespace runtime

std::string NSStringFromClass(const runtime::Class& cls) {
    return cls.name();
}

const runtime::Class* NSClassFromString(std::string_view name) {
    return runtime::ClassRegistry::shared().lookUpClass(name);
}
