#pragma once

#include "platform/uikit/UIView.h"

#include <memory>

// A window. The key window receives input; a window shows only when visible. Main thread only.
class UIWindow : public UIView {
public:
    // initWithFrame:
    explicit UIWindow(CGRect frame);

    std::shared_ptr<UIViewController> rootViewController() const { return rootViewController_; }
    void setRootViewController(std::shared_ptr<UIViewController> controller);

    void makeKeyAndVisible();
    bool isKeyWindow() const { return key_; }
    bool isHidden() const { return hidden_; }

private:
    std::shared_ptr<UIViewController> rootViewController_;
    bool key_ = false;
    bool hidden_ = true;
};

// The device's screen. Any thread.
class UIScreen {
public:
    static const UIScreen& mainScreen();
    CGRect bounds() const;
};
