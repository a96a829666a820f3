#pragma once

#include "platform/runtime/NSObject.h"

// The base of objects that take part in event handling (application delegate, view, window).
class UIResponder : public NSObject {
public:
    static const runtime::Class& classObject();
};
