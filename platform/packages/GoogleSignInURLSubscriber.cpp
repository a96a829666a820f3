/*
 * Claims opened URLs whose scheme matches a redirect scheme derived from the main bundle's
 * GIDClientID entry. The scheme is recomputed on every call by splitting the identifier on dots,
 * reversing the parts and lower-casing the result.
 */
#include "platform/packages/GoogleSignInURLSubscriber.h"

#include "platform/foundation/CallRecorder.h"
#include "platform/foundation/NSBundle.h"

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace packages {

namespace {

// The redirect scheme: the client identifier's dot-separated parts in reverse order,
// lower-cased ("123-abc.apps.googleusercontent.com" gives "com.googleusercontent.apps.123-abc").
std::optional<std::string> redirectScheme() {
    const Value* clientID = NSBundle::mainBundle()->objectForInfoDictionaryKey("GIDClientID");
    // A missing key, a non-string value or an empty string all mean no scheme, so no URL is
    // claimed.
    if (!clientID || !clientID->asString() || clientID->asString()->empty()) {
        return std::nullopt;
    }
    std::vector<std::string_view> parts;
    std::string_view rest = *clientID->asString();
    // Splits on every dot, so a doubled dot yields an empty part. For example, "a..b" gives the
    // parts "a", "", "b" and the scheme "b..a".
    for (auto dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
        parts.push_back(rest.substr(0, dot));
        rest.remove_prefix(dot + 1);
    }
    parts.push_back(rest);
    std::string scheme;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (part != parts.rbegin()) {
            scheme += '.';
        }
        scheme += *part;
    }
    for (char& c : scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

} // namespace

const runtime::Class& GoogleSignInURLSubscriber::classObject() {
    static const runtime::Class cls = runtime::Class::of<GoogleSignInURLSubscriber>(
        "GoogleSignInURLSubscriber", BaseAppDelegateSubscriber::classObject());
    return cls;
}

bool GoogleSignInURLSubscriber::applicationOpenURLOptions(UIApplication&, const NSURL& url,
                                                          const NSDictionary&) {
    recordCallForTesting("GoogleSignInURLSubscriber.openURL");
    const auto scheme = redirectScheme();
    // The call is recorded before the check, so it is recorded even when no scheme exists.
    return scheme && url.scheme() == *scheme;
}

} // namespace packages
