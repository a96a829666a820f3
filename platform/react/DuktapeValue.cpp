#include "platform/react/DuktapeValue.h"

#include "platform/react/DuktapeError.h"
#include "platform/react/EngineText.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The heap raises its errors (a full value stack, no memory) with longjmp, which must not skip
// a destructor. So every call into the heap that can raise one runs inside a protected call
// (duk_safe_call), in frames that own nothing: what they build lives in a state object that the
// caller owns, outside the protected call.

namespace {

// Property-list dates count seconds from 2001-01-01; JavaScript dates milliseconds from 1970.
constexpr double kReferenceDateInUnixSeconds = 978307200;
constexpr double kLargestExactInteger = 9007199254740992.0; // 2^53

constexpr const char* kDateConstructorKey = "DateConstructor";
constexpr const char* kDatePrototypeKey = "DatePrototype";
constexpr const char* kDateGetTimeKey = "DateGetTime";

// Room on the value stack for one level of nesting: the container or its enumerator, a key, a
// value and the few values that making or reading a Date or a Uint8Array takes, and to spare.
constexpr duk_idx_t kStackPerLevel = 8;

std::string tooDeep(const std::string& place) {
    return place + " nests deeper than " + std::to_string(kMaxValueNesting) +
           " levels of arrays and objects";
}

void pushStashed(duk_context* ctx, const char* key) {
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, key);
    duk_remove(ctx, -2);
}

// Defines the value on top as an own property of the object at objectIndex, named by the
// value below it, and pops both.
void defineOwnProperty(duk_context* ctx, duk_idx_t objectIndex) {
    duk_def_prop(ctx, objectIndex,
                 DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE |
                     DUK_DEFPROP_SET_CONFIGURABLE);
}

// Pushing: the pusher's frames hold only references.

struct Pusher {
    duk_context* ctx;
    void operator()(bool b) const { duk_push_boolean(ctx, b); }
    void operator()(std::int64_t i) const { duk_push_number(ctx, static_cast<double>(i)); }
    void operator()(std::uint64_t u) const { duk_push_number(ctx, static_cast<double>(u)); }
    void operator()(double d) const { duk_push_number(ctx, d); }
    void operator()(const std::string& s) const { pushText(ctx, s); }
    void operator()(const NSData& data) const {
        void* bytes = duk_push_fixed_buffer(ctx, data.bytes.size());
        if (!data.bytes.empty()) {
            std::memcpy(bytes, data.bytes.data(), data.bytes.size());
        }
        duk_push_buffer_object(ctx, -1, 0, data.bytes.size(), DUK_BUFOBJ_UINT8ARRAY);
        duk_remove(ctx, -2);
    }
    void operator()(const NSDate& date) const {
        pushStashed(ctx, kDateConstructorKey);
        duk_push_number(ctx, (date.secondsSinceReferenceDate + kReferenceDateInUnixSeconds) * 1000);
        duk_new(ctx, 1);
    }
    void operator()(const NSArray& array) const {
        duk_require_stack(ctx, kStackPerLevel);
        const duk_idx_t index = duk_push_array(ctx);
        for (std::size_t i = 0; i < array.size(); ++i) {
            duk_push_uint(ctx, static_cast<duk_uint_t>(i));
            std::visit(*this, array[i].storage());
            defineOwnProperty(ctx, index);
        }
    }
    void operator()(const NSDictionary& dictionary) const {
        duk_require_stack(ctx, kStackPerLevel);
        const duk_idx_t index = duk_push_object(ctx);
        for (const auto& [key, element] : dictionary) {
            pushText(ctx, key);
            std::visit(*this, element.storage());
            defineOwnProperty(ctx, index);
        }
    }
};

duk_ret_t pushUnprotected(duk_context* ctx, void* udata) {
    duk_require_stack(ctx, kStackPerLevel);
    std::visit(Pusher{ctx}, static_cast<const Value*>(udata)->storage());
    return 1;
}

// Reading: the reader's frames hold only references and numbers; what it reads goes into the
// state.

struct ReadState {
    explicit ReadState(duk_idx_t index) : index(index) {}

    // Where the value to read is.
    const duk_idx_t index;
    // The containers being read, outermost first.
    struct Open {
        NSArray elements;
        NSDictionary entries;
        std::string key;
    };
    std::vector<Open> open;
    // The value read last.
    std::optional<Value> done;
    // Names the value being read in errors: "the value", "the value.key[2]".
    std::string place = "the value";
    std::optional<NativeError> failure;
};

bool refuse(ReadState& state, NativeError::Kind kind, std::string message) {
    state.failure.emplace(kind, std::move(message));
    return false;
}

bool isDate(duk_context* ctx, duk_idx_t index) {
    duk_get_prototype(ctx, index);
    pushStashed(ctx, kDatePrototypeKey);
    const bool date = duk_strict_equals(ctx, -1, -2);
    duk_pop_2(ctx);
    return date;
}

bool readDate(duk_context* ctx, duk_idx_t index, ReadState& state) {
    pushStashed(ctx, kDateGetTimeKey);
    duk_dup(ctx, index);
    const bool called = duk_pcall_method(ctx, 0) == DUK_EXEC_SUCCESS;
    const double milliseconds = duk_get_number_default(ctx, -1, NAN);
    duk_pop(ctx);
    if (!called || !std::isfinite(milliseconds)) {
        return refuse(state, NativeError::Kind::TypeError, state.place + " is not a valid Date");
    }
    state.done = Value(NSDate{milliseconds / 1000 - kReferenceDateInUnixSeconds});
    return true;
}

Value numberValue(double number) {
    if (std::trunc(number) == number && std::fabs(number) <= kLargestExactInteger) {
        return Value(static_cast<std::int64_t>(number));
    }
    return Value(number);
}

// The engine's text at index, which must be a string.
std::string_view engineTextAt(duk_context* ctx, duk_idx_t index) {
    duk_size_t length = 0;
    const char* text = duk_get_lstring(ctx, index, &length);
    return std::string_view(text, length);
}

const char* describeType(duk_context* ctx, duk_idx_t index) {
    if (duk_is_symbol(ctx, index)) {
        return "a Symbol";
    }
    switch (duk_get_type(ctx, index)) {
    case DUK_TYPE_UNDEFINED:
        return "undefined";
    case DUK_TYPE_NULL:
        return "null";
    default:
        return duk_is_function(ctx, index) ? "a function" : "an unsupported value";
    }
}

bool read(duk_context* ctx, duk_idx_t index, ReadState& state);

bool readArray(duk_context* ctx, duk_idx_t index, ReadState& state) {
    state.open.emplace_back();
    const duk_size_t length = duk_get_length(ctx, index);
    for (duk_size_t i = 0; i < length; ++i) {
        const std::size_t placeLength = state.place.size();
        state.place += "[" + std::to_string(i) + "]";
        duk_get_prop_index(ctx, index, static_cast<duk_uarridx_t>(i));
        if (!read(ctx, duk_get_top_index(ctx), state)) {
            return false;
        }
        duk_pop(ctx);
        state.place.resize(placeLength);
        state.open.back().elements.push_back(std::move(*state.done));
    }
    state.done = Value(std::move(state.open.back().elements));
    state.open.pop_back();
    return true;
}

// Reads the key at index into the innermost open object and names it in the place. Its text
// is gone when it returns, before the engine is called again.
bool readKey(duk_context* ctx, duk_idx_t index, ReadState& state) {
    if (duk_is_symbol(ctx, index)) {
        return refuse(state, NativeError::Kind::TypeError,
                      state.place + " has a Symbol key, which is not a property-list key");
    }
    const std::string_view engineKey = engineTextAt(ctx, index);
    state.place += "." + shownUTF8FromEngineText(engineKey);
    auto key = utf8FromEngineText(engineKey);
    if (!key) {
        return refuse(state, NativeError::Kind::TypeError,
                      state.place + " is a key that is " + std::string(kLoneSurrogateRefusal));
    }
    state.open.back().key = std::move(*key);
    return true;
}

bool readObject(duk_context* ctx, duk_idx_t index, ReadState& state) {
    state.open.emplace_back();
    // Symbol keys too: a key that no text can name is refused rather than dropped.
    duk_enum(ctx, index, DUK_ENUM_OWN_PROPERTIES_ONLY | DUK_ENUM_INCLUDE_SYMBOLS);
    while (duk_next(ctx, -1, 1)) {
        const std::size_t placeLength = state.place.size();
        if (!readKey(ctx, duk_get_top_index(ctx) - 1, state) ||
            !read(ctx, duk_get_top_index(ctx), state)) {
            return false;
        }
        duk_pop_2(ctx);
        state.place.resize(placeLength);
        auto& open = state.open.back();
        open.entries.insert_or_assign(std::move(open.key), std::move(*state.done));
    }
    duk_pop(ctx);
    state.done = Value(std::move(state.open.back().entries));
    state.open.pop_back();
    return true;
}

bool read(duk_context* ctx, duk_idx_t index, ReadState& state) {
    if (duk_is_boolean(ctx, index)) {
        state.done = Value(static_cast<bool>(duk_get_boolean(ctx, index)));
        return true;
    }
    if (duk_is_number(ctx, index)) {
        state.done = numberValue(duk_get_number(ctx, index));
        return true;
    }
    // A Symbol is a string to duk_is_string, but its bytes are the engine's own.
    if (duk_is_string(ctx, index) && !duk_is_symbol(ctx, index)) {
        auto text = utf8FromEngineText(engineTextAt(ctx, index));
        if (!text) {
            return refuse(state, NativeError::Kind::TypeError,
                          state.place + " is " + std::string(kLoneSurrogateRefusal));
        }
        state.done = Value(std::move(*text));
        return true;
    }
    if (duk_is_buffer_data(ctx, index)) {
        duk_size_t size = 0;
        const auto* bytes = static_cast<const char*>(duk_get_buffer_data(ctx, index, &size));
        state.done = Value(NSData{std::string(bytes ? bytes : "", bytes ? size : 0)});
        return true;
    }
    const bool array = duk_is_array(ctx, index);
    if (!array && (!duk_is_object(ctx, index) || duk_is_function(ctx, index))) {
        return refuse(state, NativeError::Kind::TypeError,
                      state.place + " is " + describeType(ctx, index) +
                          ", which is not a property-list value");
    }
    if (!array && isDate(ctx, index)) {
        return readDate(ctx, index, state);
    }
    if (state.open.size() == static_cast<std::size_t>(kMaxValueNesting)) {
        return refuse(state, NativeError::Kind::RangeError, tooDeep(state.place));
    }
    duk_require_stack(ctx, kStackPerLevel);
    return array ? readArray(ctx, index, state) : readObject(ctx, index, state);
}

duk_ret_t readUnprotected(duk_context* ctx, void* udata) {
    auto& state = *static_cast<ReadState*>(udata);
    try {
        duk_require_stack(ctx, kStackPerLevel);
        read(ctx, state.index, state);
    } catch (const std::exception& error) { // no memory: a C++ exception must not leave this call
        refuse(state, NativeError::Kind::Error, state.place + " cannot be read: " + error.what());
    }
    return 0;
}

} // namespace

bool nestsDeeperThan(const Value& value, int levels) {
    const auto deeper = [levels](const auto& elements, const auto& valueOf) {
        if (levels == 0) {
            return true;
        }
        for (const auto& element : elements) {
            if (nestsDeeperThan(valueOf(element), levels - 1)) {
                return true;
            }
        }
        return false;
    };
    if (const NSArray* array = value.asArray()) {
        return deeper(*array, [](const Value& element) -> const Value& { return element; });
    }
    if (const NSDictionary* dictionary = value.asDictionary()) {
        return deeper(*dictionary, [](const auto& entry) -> const Value& { return entry.second; });
    }
    return false;
}

void pushText(duk_context* ctx, std::string_view text) {
    const std::string engineText = engineTextFromUTF8(text);
    duk_push_lstring(ctx, engineText.data(), engineText.size());
}

void stashValueBuiltins(duk_context* ctx) {
    duk_push_global_stash(ctx);
    duk_get_global_string(ctx, "Date");
    duk_get_prop_string(ctx, -1, "prototype");
    duk_get_prop_string(ctx, -1, "getTime");
    duk_put_prop_string(ctx, -4, kDateGetTimeKey);
    duk_put_prop_string(ctx, -3, kDatePrototypeKey);
    duk_put_prop_string(ctx, -2, kDateConstructorKey);
    duk_pop(ctx);
}

void pushValue(duk_context* ctx, const Value& value) {
    if (nestsDeeperThan(value, kMaxValueNesting)) {
        throw NativeError(NativeError::Kind::RangeError, tooDeep("the value"));
    }
    if (duk_safe_call(ctx, pushUnprotected, const_cast<Value*>(&value), 0, 1) != DUK_EXEC_SUCCESS) {
        throw NativeError(NativeError::Kind::Error,
                          "the value cannot be handed to JavaScript: " + popErrorText(ctx));
    }
}

Value readValue(duk_context* ctx, duk_idx_t index) {
    ReadState state(duk_normalize_index(ctx, index));
    const bool completed = duk_safe_call(ctx, readUnprotected, &state, 0, 1) == DUK_EXEC_SUCCESS;
    if (!completed) {
        throw NativeError(NativeError::Kind::Error,
                          state.place + " cannot be read: " + popErrorText(ctx));
    }
    duk_pop(ctx);
    if (state.failure) {
        throw *state.failure;
    }
    return std::move(*state.done);
}
