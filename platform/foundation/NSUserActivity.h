#pragma once

#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>

// The activity type of a web page being browsed (universal links arrive as one).
inline constexpr const char* NSUserActivityTypeBrowsingWeb = "NSUserActivityTypeBrowsingWeb";

// A user activity handed to the application to continue: Handoff, a universal link, a search
// result. Immutable once made; any thread.
class NSUserActivity {
public:
    explicit NSUserActivity(std::string activityType, std::optional<NSURL> webpageURL = {},
                            NSDictionary userInfo = {})
        : activityType_(std::move(activityType)), webpageURL_(std::move(webpageURL)),
          userInfo_(std::move(userInfo)) {}
    NSUserActivity(const NSUserActivity&) = delete;
    NSUserActivity& operator=(const NSUserActivity&) = delete;

    const std::string& activityType() const { return activityType_; }
    const std::optional<NSURL>& webpageURL() const { return webpageURL_; }
    const NSDictionary& userInfo() const { return userInfo_; }

private:
    std::string activityType_;
    std::optional<NSURL> webpageURL_;
    NSDictionary userInfo_;
};
