// How an operation went: done, nothing left to do, or failed, with the words for the person
// and the raw text behind them. Every layer reports in it, the OS calls included, so it lives
// at the bottom. A process run's own result (exit code and output) is RunResult's.
#pragma once

#include <string>
#include <utility>

namespace print_core {

enum class OutcomeKind {
    done,    // it was done
    gone,    // what it was to change no longer exists: nothing to do, which counts as done
    failed,  // it was not done
};

struct Outcome {
    OutcomeKind kind = OutcomeKind::done;
    // The words for the person, as they are shown; "" where the caller words it itself.
    std::string message;
    // The raw text behind it: the tail of a script's output, the system's error text.
    std::string detail;

    static Outcome done(std::string message = {}, std::string detail = {}) {
        return {OutcomeKind::done, std::move(message), std::move(detail)};
    }
    static Outcome gone(std::string message, std::string detail = {}) {
        return {OutcomeKind::gone, std::move(message), std::move(detail)};
    }
    static Outcome failed(std::string message, std::string detail = {}) {
        return {OutcomeKind::failed, std::move(message), std::move(detail)};
    }
    // Done when `ok`, else failed, with the same words either way.
    static Outcome done_if(bool ok, std::string message, std::string detail = {}) {
        return {ok ? OutcomeKind::done : OutcomeKind::failed, std::move(message), std::move(detail)};
    }

    // Done or gone: nothing is left for the person to do about it.
    bool ok() const { return kind != OutcomeKind::failed; }
};

}  // namespace print_core
