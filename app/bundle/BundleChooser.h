#pragma once

#include "platform/foundation/NSURL.h"

#include <optional>

// Decides which JavaScript bundle runs: the over-the-air (OTA) bundle that the JavaScript side
// left under Documents/ota/active, or the bundle built into the application.
//
// The OTA bundle runs only when its file is present and not empty, its stamp file names this
// build's short version string, and fewer than three picks have gone unconfirmed. Each pick
// raises the crash counter in the user defaults; a main-queue task sets it back to 0 ten
// seconds later if the process still runs. Reads everything afresh on each call.
//
// Main thread only.
std::optional<NSURL> chooseBundleURL();
