/*
 * Tests that ModuleRegistry builds its modules from the provider's module list. The fixture
 * registers a ModuleListProvider class listing three one-letter module classes for the length of
 * each test. The tests check list order, that each module gets the registry's AppContext, that two
 * registries build separate objects, and what is logged when the context has gone before
 * registration.
 */
#include "platform/modulehost/ModuleRegistry.h"

#include "tests/platform/modulehost/ScriptedProvider.h"
#include "tests/support/TestContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

template <char Letter> class LetterModule final : public modulehost::Module {
public:
    using Module::Module;
    // The module's name is its template letter, so names() shows which classes were made and in
    // what order.
    modulehost::ModuleDefinition definition() const override { return {std::string(1, Letter)}; }
};

class ModuleRegistryTest : public ::testing::Test {
protected:
    static std::vector<std::string> names(const modulehost::ModuleRegistry& registry) {
        std::vector<std::string> names;
        for (const auto& module : registry.modules()) {
            names.push_back(module->definition().name);
        }
        return names;
    }

    TestContainer container;
    // Listed as C, A, B, so a sorted result would fail the order check.
    const std::unique_ptr<RegisteredClass> provider = RegisteredClass::provider(
        "ModuleListProvider", {.modules = {modulehost::ModuleClass::of<LetterModule<'C'>>(),
                                           modulehost::ModuleClass::of<LetterModule<'A'>>(),
                                           modulehost::ModuleClass::of<LetterModule<'B'>>()}});
};

TEST_F(ModuleRegistryTest, MakesOneModuleOfEachClassInListOrderWithTheContext) {
    const auto context = std::make_shared<modulehost::AppContext>();
    modulehost::ModuleRegistry registry(context);

    registry.registerModulesFromProvider();

    EXPECT_THAT(names(registry), ElementsAre("C", "A", "B"));
    for (const auto& module : registry.modules()) {
        // Each module must share the very context object given to the registry.
        EXPECT_EQ(module->appContext(), context);
    }
    EXPECT_THAT(container.log().lines(), IsEmpty());
}

TEST_F(ModuleRegistryTest, EachRegistryMakesItsOwnModules) {
    const auto context = std::make_shared<modulehost::AppContext>();
    modulehost::ModuleRegistry first(context);
    modulehost::ModuleRegistry second(context);

    first.registerModulesFromProvider();
    second.registerModulesFromProvider();

    EXPECT_EQ(names(first), names(second));
    // Equal names but different objects, so modules are never shared between registries.
    EXPECT_NE(first.modules()[0], second.modules()[0]);
}

TEST_F(ModuleRegistryTest, WithoutContextLogsAndSkipsEveryEntry) {
    auto context = std::make_shared<modulehost::AppContext>();
    modulehost::ModuleRegistry registry(context);
    // This drops the only strong reference, so the test expects the registry not to keep the
    // context alive.
    context.reset();

    registry.registerModulesFromProvider();

    EXPECT_THAT(registry.modules(), IsEmpty());
    // One line per entry, numbered from 1 in list order, and no module is made.
    EXPECT_THAT(
        container.log().lines(),
        ElementsAre("Unable to register module 1 of the provider's list: the app context is gone",
                    "Unable to register module 2 of the provider's list: the app context is gone",
                    "Unable to register module 3 of the provider's list: the app context is gone"));
}

} // namespace
