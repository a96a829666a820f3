/*
 * Creates the application object on first use and returns that same object afterwards.
 */
#include "platform/uikit/UIApplication.h"

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
    static const auto application = std::make_shared<UIApplication>();
    return application;
}
