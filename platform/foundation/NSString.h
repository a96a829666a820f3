#pragma once

#include "platform/foundation/NSError.h"

#include <optional>
#include <string>
#include <string_view>

class NSURL;

// Text is UTF-8. All functions here are safe on any thread.

// Removes leading and trailing white space and line ends: Unicode category Z,
// U+0009..U+000D and U+0085. Inner characters stay.
std::string stringByTrimmingWhitespaceAndNewlines(std::string_view text);

// Canonical equivalence: the NFC forms agree code point for code point. No case folding.
bool isEqualToString(std::string_view a, std::string_view b);

// The NFC form, so that canonically equivalent texts hash alike.
std::string canonicalForm(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool isValidUTF8(std::string_view bytes);

// Reads a whole file as UTF-8 text, without a leading byte-order mark; none when it is missing,
// not a regular file, unreadable or not valid UTF-8.
std::optional<std::string> stringWithContentsOfURL(const NSURL& url, NSError* error = nullptr);
