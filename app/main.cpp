/*
 * Starts UIKit with AppDelegate as the delegate class, named through its registered runtime class.
 */
#include "app/AppDelegate.h"
#include "platform/uikit/UIApplicationMain.h"

int main(int argc, char** argv) {
    UIApplicationMain(argc, argv, std::nullopt, NSStringFromClass(AppDelegate::classObject()));
    return 0;
}
