/*
 * Delivers parsed command-line events to the application delegate through the main queue, and
 * tracks whether the current run of the content may listen. A State, owned by LaunchEvents and
 * reached only weakly from each queued task and notification observer, holds the application, the
 * delegate and two waiting lists. schedule queues Launch events at once with their delay.
 * ContentMayListen events wait for the first may-listen notification and are then queued with
 * their delay. When they come due, they are delivered, or held until the next may-listen
 * notification if a will-load notification came in between.
 */
#include "platform/uikit/LaunchEvents.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NSNotificationCenter.h"

#include <functional>
#include <utility>

// Shared with the queued events and the observations, which do nothing once it is gone.
struct LaunchEvents::State {
    using Deliver = std::function<void(UIApplication&, UIApplicationDelegate&)>;

    std::shared_ptr<UIApplication> application;
    std::shared_ptr<UIApplicationDelegate> delegate;
    bool listenedOnce = false;
    bool mayListen = false;
    std::vector<LaunchArguments::Event> waitingForFirstListen;
    std::vector<Deliver> held; // came due while a reload's run might not listen yet

    void deliver(const Deliver& event) const { event(*application, *delegate); }

    static void after(const std::shared_ptr<State>& state, dispatch::Duration delay,
                      std::function<void(State&)> step) {
        dispatch::MainQueue::shared().asyncAfter(
            dispatch::deadlineAfter(delay), [weak = std::weak_ptr(state), step = std::move(step)] {
                if (const auto state = weak.lock()) {
                    step(*state);
                }
            });
    }

    static void whenListening(const std::shared_ptr<State>& state, LaunchArguments::Event event) {
        // mayListen is tested when the event comes due, not when it was queued. With a delay of 2
        // and the first listen at t=5, the event is due at t=7; if a reload posts will-load at t=6
        // and may-listen at t=9, it is delivered at t=9.
        after(state, event.delay, [deliver = std::move(event.deliver)](State& state) {
            if (state.mayListen) {
                state.deliver(deliver);
            } else {
                state.held.push_back(deliver);
            }
        });
    }

    static void contentMayListen(const std::shared_ptr<State>& state) {
        state->mayListen = true;
        // Only the first may-listen notification starts the waiting events' delays; later ones,
        // after reloads, only release what was held.
        if (!std::exchange(state->listenedOnce, true)) {
            for (auto& event : std::exchange(state->waitingForFirstListen, {})) {
                whenListening(state, std::move(event));
            }
        }
        for (const auto& deliver : std::exchange(state->held, {})) {
            state->deliver(deliver);
        }
    }
};

LaunchEvents::LaunchEvents(std::shared_ptr<UIApplication> application,
                           std::shared_ptr<UIApplicationDelegate> delegate)
    : state_(std::make_shared<State>()) {
    state_->application = std::move(application);
    state_->delegate = std::move(delegate);
    auto& center = NSNotificationCenter::defaultCenter();
    observations_.push_back(
        center.addObserverForName(UIApplicationContentWillLoadNotification, nullptr,
                                  [weak = std::weak_ptr(state_)](const NSNotification&) {
                                      if (const auto state = weak.lock()) {
                                          // A new run of the content is starting, so events that
                                          // come due from now on are held.
                                          state->mayListen = false;
                                      }
                                  }));
    observations_.push_back(
        center.addObserverForName(UIApplicationContentMayListenNotification, nullptr,
                                  [weak = std::weak_ptr(state_)](const NSNotification&) {
                                      if (const auto state = weak.lock()) {
                                          State::contentMayListen(state);
                                      }
                                  }));
}

LaunchEvents::~LaunchEvents() = default;

void LaunchEvents::schedule(std::vector<LaunchArguments::Event> events) {
    for (auto& event : events) {
        if (event.from == LaunchArguments::Event::From::Launch) {
            State::after(state_, event.delay, [deliver = std::move(event.deliver)](State& state) {
                state.deliver(deliver);
            });
        } else if (state_->listenedOnce) {
            // Once a first listen has happened, the delay counts from this call.
            State::whenListening(state_, std::move(event));
        } else {
            state_->waitingForFirstListen.push_back(std::move(event));
        }
    }
}
