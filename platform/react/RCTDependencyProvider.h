#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

// What the generated code of the application's packages tells the runtime: its native
// component views, its module providers by name, and the modules that must be set up on the
// main queue. Any thread.
class RCTDependencyProvider {
public:
    virtual ~RCTDependencyProvider() = default;
    virtual std::map<std::string, std::string> thirdPartyFabricComponents() const = 0;
    virtual std::map<std::string, std::string> moduleProviders() const = 0;
    virtual std::vector<std::string> unstableModulesRequiringMainQueueSetup() const = 0;
};

// The generated provider. This application's packages register themselves, so its tables are
// empty.
class RCTAppDependencyProvider final : public RCTDependencyProvider {
public:
    RCTAppDependencyProvider();
    std::map<std::string, std::string> thirdPartyFabricComponents() const override { return {}; }
    std::map<std::string, std::string> moduleProviders() const override { return {}; }
    std::vector<std::string> unstableModulesRequiringMainQueueSetup() const override { return {}; }
};
