#include "platform/uikit/UIWindow.h"

#include "platform/foundation/CallRecorder.h"

const runtime::Class& UIResponder::classObject() {
    static const runtime::Class cls("UIResponder", &NSObject::classObject(), nullptr);
    return cls;
}

std::shared_ptr<UIView> UIViewController::view() {
    if (!view_) {
        view_ = std::make_shared<UIView>();
    }
    return view_;
}

UIWindow::UIWindow(CGRect frame) : UIView(frame) {
    recordCallForTesting("UIWindow.initWithFrame");
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    recordCallForTesting("UIWindow.setRootViewController");
    rootViewController_ = std::move(controller);
}

void UIWindow::makeKeyAndVisible() {
    recordCallForTesting("UIWindow.makeKeyAndVisible");
    key_ = true;
    hidden_ = false;
}

const UIScreen& UIScreen::mainScreen() {
    static const UIScreen screen;
    return screen;
}

CGRect UIScreen::bounds() const {
    recordCallForTesting("UIScreen.bounds");
    // A phone-sized portrait screen, in points.
    return CGRect{0, 0, 390, 844};
}
