// Values crossing between a bare heap and C++, without the prelude's copy in front.
#include "platform/react/DuktapeValue.h"

#include "platform/react/DuktapeError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using ::testing::HasSubstr;

// U+1F600 as UTF-8, and as the pair that the engine holds.
constexpr const char* kGrinningFace = "\xF0\x9F\x98\x80";
constexpr const char* kEscapedPair = "\\uD83D\\uDE00";

class DuktapeValueTest : public ::testing::Test {
protected:
    DuktapeValueTest() { stashValueBuiltins(ctx); }

    // Reads the value of the expression, leaving the stack as it was.
    Value read(const std::string& expression) {
        // Parentheses make an object literal such as {a: 1} parse as an expression, not a block.
        // On failure the stack holds the error, which the message shows.
        EXPECT_EQ(duk_peval_string(ctx, ("(" + expression + ")").c_str()), 0)
            << duk_safe_to_string(ctx, -1);
        const duk_idx_t top = duk_get_top(ctx);
        // The guard pops the result even when readValue throws, as in the refusal test. Since top
        // already counts that result, the check below demands that readValue leaves the stack as
        // it found it.
        struct Pop {
            duk_context* ctx;
            ~Pop() { duk_pop(ctx); }
        } pop{ctx};
        Value value = readValue(ctx, -1);
        EXPECT_EQ(duk_get_top(ctx), top);
        return value;
    }

    // Whether the expression, with v bound to the pushed value, is true.
    bool holds(const Value& value, const std::string& expression) {
        pushValue(ctx, value);
        duk_put_global_string(ctx, "v");
        // A failing evaluation leaves an error object, which duk_get_boolean reads as false. So
        // holds reports false rather than throwing, and either way one value is popped.
        duk_peval_string(ctx, expression.c_str());
        const bool result = duk_get_boolean(ctx, -1);
        duk_pop(ctx);
        return result;
    }

    std::unique_ptr<duk_context, void (*)(duk_context*)> heap{duk_create_heap_default(),
                                                              duk_destroy_heap};
    // Declared after heap so that it is initialized from the heap already created.
    duk_context* const ctx = heap.get();
};

TEST_F(DuktapeValueTest, CharactersBeyondTheBasicPlaneCrossBothWays) {
    const std::string pair = kEscapedPair;
    // The source holds the escaped pair, so the engine sees two code units that read must join
    // into one four-byte UTF-8 character, both in a key and inside a nested string.
    EXPECT_EQ(read("{'k" + pair + "': ['A" + pair + "B']}"),
              Value(NSDictionary{{std::string("k") + kGrinningFace,
                                  Value(NSArray{Value(std::string("A") + kGrinningFace + "B")})}}));
    // The other way round, a key length of 2 shows the pushed character became a surrogate pair.
    EXPECT_TRUE(holds(Value(NSDictionary{{kGrinningFace, Value(kGrinningFace)}}),
                      "v['" + pair + "'] === '" + pair + "' && Object.keys(v)[0].length === 2"));
}

TEST_F(DuktapeValueTest, ReadingRefusesWhatNoTextCanHold) {
    const struct {
        const char* expression;
        const char* error;
    } cases[] = {
        {"{a: 'x\\uD83D'}", "the value.a is not valid text: it holds a lone surrogate"},
        {"{a: {'\\uDE00': 1}}", "the value.a.\xEF\xBF\xBD is a key that is not valid text"},
        {"{a: Symbol('s')}", "the value.a is a Symbol, which is not a property-list value"},
        {"(function () { var o = {a: 1}; o[Symbol('k')] = 2; return {o: o}; })()",
         "the value.o has a Symbol key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        // Every case must throw a TypeError whose message names the path to the offending part; a
        // normal return is a failure.
        try {
            read(c.expression);
            ADD_FAILURE() << "read";
        } catch (const NativeError& error) {
            EXPECT_EQ(error.kind(), NativeError::Kind::TypeError);
            EXPECT_THAT(error.message(), HasSubstr(c.error));
        }
    }
}

} // namespace
