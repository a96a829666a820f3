/*
 * Tests findModuleProvider, which picks the provider class by name from the bundle info, and the
 * default answers of the ModuleProvider base class. A parameterized table registers sets of
 * classes under runtime names, builds an info dictionary with or without a CFBundleName, and
 * checks which class was used. Scripted providers are tagged with their own class name, so the
 * returned object's tag names the class chosen; when no listed class qualifies, the object must be
 * exactly the base ModuleProvider. No lookup may log anything.
 */
#include "platform/modulehost/ModuleProvider.h"

#include "tests/platform/modulehost/ScriptedProvider.h"
#include "tests/support/TestContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <typeinfo>

using ::testing::IsEmpty;

namespace {

// A class present under a runtime name when the provider is looked up.
struct Present {
    std::string name;
    // True registers a scripted provider tagged with its name. False registers a class that
    // derives from NSObject rather than from the provider base.
    bool derivesFromProvider;
};

struct Lookup {
    const char* rule;
    std::optional<Value> bundleName; // "CFBundleName"; none: no entry
    std::vector<Present> classes;
    std::optional<std::string> found; // the name of the class used; none: the base class
};

// Lets gtest print a parameter as its rule name instead of raw bytes.
void PrintTo(const Lookup& lookup, std::ostream* out) {
    *out << lookup.rule;
}

class ModuleProviderLookup : public ::testing::TestWithParam<Lookup> {
protected:
    TestContainer container;
};

TEST_P(ModuleProviderLookup, UsesTheRightClassAndLogsNothing) {
    const Lookup& lookup = GetParam();
    // Holds the registrations for the whole test, because each class leaves the runtime registry
    // when its RegisteredClass is destroyed.
    std::vector<std::unique_ptr<RegisteredClass>> registered;
    for (const auto& present : lookup.classes) {
        registered.push_back(present.derivesFromProvider
                                 ? RegisteredClass::provider(present.name, {.tag = present.name})
                                 : RegisteredClass::plainObject(present.name));
    }
    NSDictionary info{{"CFBundleIdentifier", "dev.example.app"}};
    // CFBundleName is added only when the case has one, so "no entry" and "empty name" can be
    // tried separately.
    if (lookup.bundleName) {
        info.emplace("CFBundleName", *lookup.bundleName);
    }

    const auto provider = modulehost::findModuleProvider(&info);

    ASSERT_NE(provider, nullptr);
    if (lookup.found) {
        // Only scripted providers carry a tag, so a failed cast means the base class was returned.
        const auto* scripted = dynamic_cast<const ScriptedProvider*>(provider.get());
        ASSERT_NE(scripted, nullptr) << "the base class was used";
        EXPECT_EQ(scripted->tag(), *lookup.found);
    } else {
        // Compares exact dynamic types, so a subclass of ModuleProvider would not pass as the
        // base.
        EXPECT_EQ(typeid(*provider), typeid(modulehost::ModuleProvider));
    }
    EXPECT_THAT(container.log().lines(), IsEmpty());
}

// The table's rules: the name formed from the bundle name, a dot and "ModuleListProvider" is tried
// before the bare name. A prefixed class that is not a provider is skipped, and an empty bundle
// name gives a lone dot as prefix. A missing bundle name, or one that is not text such as 42,
// means only the bare name is tried. Otherwise the base class is used.
INSTANTIATE_TEST_SUITE_P(
    Rules, ModuleProviderLookup,
    ::testing::Values(Lookup{"PrefixedWinsOverBare",
                             "App",
                             {{"App.ModuleListProvider", true}, {"ModuleListProvider", true}},
                             "App.ModuleListProvider"},
                      Lookup{"BareWithoutPrefixedClass",
                             "App",
                             {{"ModuleListProvider", true}},
                             "ModuleListProvider"},
                      Lookup{"PrefixedThatIsNoProviderIsPassedOver",
                             "App",
                             {{"App.ModuleListProvider", false}, {"ModuleListProvider", true}},
                             "ModuleListProvider"},
                      Lookup{"PrefixOfAnotherBundleIsNotTried",
                             "App",
                             {{"Other.ModuleListProvider", true}},
                             std::nullopt},
                      Lookup{"WithoutBundleNameOnlyBareIsTried",
                             std::nullopt,
                             {{".ModuleListProvider", true}, {"ModuleListProvider", true}},
                             "ModuleListProvider"},
                      Lookup{"WithoutBundleNameNoEmptyPrefix",
                             std::nullopt,
                             {{".ModuleListProvider", true}},
                             std::nullopt},
                      Lookup{"EmptyBundleNameIsAnEmptyPrefix",
                             "",
                             {{".ModuleListProvider", true}, {"ModuleListProvider", true}},
                             ".ModuleListProvider"},
                      Lookup{"BundleNameThatIsNoTextOnlyBareIsTried",
                             Value(42),
                             {{"42.ModuleListProvider", true},
                              {".ModuleListProvider", true},
                              {"ModuleListProvider", true}},
                             "ModuleListProvider"},
                      Lookup{"BareThatIsNoProviderGivesTheBase",
                             "App",
                             {{"ModuleListProvider", false}},
                             std::nullopt},
                      Lookup{"ProviderUnderAnotherNameGivesTheBase",
                             "App",
                             {{"ListProvider", true}},
                             std::nullopt},
                      Lookup{"NothingRegisteredGivesTheBase", "App", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.rule); });

TEST(ModuleProviderLookupMainBundle, ReadsTheMainBundlesName) {
    TestContainer container; // CFBundleName "App"
    const auto prefixed = RegisteredClass::provider("App.ModuleListProvider", {.tag = "prefixed"});
    const auto bare = RegisteredClass::provider("ModuleListProvider", {.tag = "bare"});

    // With no argument, the lookup reads the main bundle's info, which the container sets up, so
    // the prefixed class must win.
    const auto provider = modulehost::findModuleProvider();

    const auto* scripted = dynamic_cast<const ScriptedProvider*>(provider.get());
    ASSERT_NE(scripted, nullptr);
    EXPECT_EQ(scripted->tag(), "prefixed");
}

TEST(ModuleProviderBase, AnswersEmptyListsAndNoApplicationGroups) {
    // With no provider class registered, these base answers are what every lookup falls back to.
    const modulehost::ModuleProvider provider;
    EXPECT_THAT(provider.moduleClasses(), IsEmpty());
    EXPECT_THAT(provider.appDelegateSubscribers(), IsEmpty());
    EXPECT_THAT(provider.reactDelegateHandlers(), IsEmpty());
    EXPECT_EQ(provider.codeSignEntitlements().appGroups, std::nullopt);
}

} // namespace
