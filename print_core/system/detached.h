// A function run on a thread that nobody joins, and the one result it leaves. The caller
// may stop waiting at any time: the result's slot is shared with the thread, so a late
// result lands in memory that still exists and is simply never read.
//
// The thread comes from platform::run_detached (see there why not std::thread).
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "print_core/platform/process.h"

namespace print_core {

template <typename R>
class DetachedRun {
    static_assert(!std::is_void_v<R>, "a detached run hands back a value");

public:
    // Starts fn on a thread of its own; throws std::system_error when none can be had.
    template <typename Fn>
    static DetachedRun start(Fn fn) {
        DetachedRun run;
        platform::run_detached([state = run.state_, fn = std::move(fn)]() mutable {
            std::optional<R> value;
            std::exception_ptr error;
            try {
                value.emplace(fn());
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> hold(state->lock);
                state->value = std::move(value);
                state->error = error;
                state->done = true;
            }
            state->settled.notify_all();
        });
        return run;
    }

    // Whether the result is in, after waiting at most `wait` for it.
    bool ready_within(std::chrono::duration<double> wait) const {
        std::unique_lock<std::mutex> hold(state_->lock);
        return state_->settled.wait_for(hold, wait, [this] { return state_->done; });
    }

    // The result, or fn's exception thrown again; waits for it. Once only.
    R take() {
        std::unique_lock<std::mutex> hold(state_->lock);
        state_->settled.wait(hold, [this] { return state_->done; });
        if (state_->error) std::rethrow_exception(state_->error);
        return std::move(*state_->value);
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable settled;
        bool done = false;
        std::optional<R> value;
        std::exception_ptr error;
    };
    DetachedRun() : state_(std::make_shared<State>()) {}
    std::shared_ptr<State> state_;
};

}  // namespace print_core
