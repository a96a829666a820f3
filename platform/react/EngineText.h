#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text between the JavaScript engine and the rest of the program. The engine holds a string as
// UTF-16 code units, each written like a UTF-8 sequence of one to three bytes: a character above
// U+FFFF is a surrogate pair of two 3-byte sequences, and half a pair (a lone surrogate) can
// occur. The rest of the program holds UTF-8, where such a character is one 4-byte sequence and
// a lone surrogate has no place. Every string that crosses goes through one of these. Any thread.

// UTF-8 for text that is kept (stored, written, used as a path): each surrogate pair joined into
// one 4-byte sequence. None when the engine's bytes hold a lone surrogate or any other byte
// sequence that is not a character.
std::optional<std::string> utf8FromEngineText(std::string_view engineText);
// Why utf8FromEngineText refuses a string that the bundle made, for the bundle's error messages.
inline constexpr std::string_view kLoneSurrogateRefusal =
    "not valid text: it holds a lone surrogate (half of a character beyond U+FFFF)";

// UTF-8 for text that is only shown (the log, error messages): as utf8FromEngineText, with each
// lone surrogate and each sequence that is not a character shown as U+FFFD.
std::string shownUTF8FromEngineText(std::string_view engineText);

// The engine's bytes for UTF-8 text: each 4-byte sequence split into a surrogate pair. A byte
// sequence that is not UTF-8 becomes U+FFFD, one for each maximal ill-formed part.
std::string engineTextFromUTF8(std::string_view utf8);
