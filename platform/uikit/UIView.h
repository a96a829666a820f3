#pragma once

#include "platform/uikit/UIResponder.h"

#include <memory>

struct CGRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const CGRect&) const = default;
};

// A rectangle on screen. Main thread only.
class UIView : public UIResponder {
public:
    UIView() = default;
    explicit UIView(CGRect frame) : frame_(frame) {}

    CGRect frame() const { return frame_; }
    void setFrame(CGRect frame) { frame_ = frame; }

private:
    CGRect frame_;
};

// Manages one view. Main thread only.
class UIViewController : public UIResponder {
public:
    // The controller's view; a plain controller makes an empty one on first use.
    std::shared_ptr<UIView> view();
    void setView(std::shared_ptr<UIView> view) { view_ = std::move(view); }

private:
    std::shared_ptr<UIView> view_;
};
