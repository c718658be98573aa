// The one object that background tasks and the GUI thread share: a queue of messages.
#pragma once

#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "corvelin/core/one_click.h"
#include "print_core/model/facts.h"
#include "print_core/undo/undo.h"
#include "print_core/util/log.h"

namespace corvelin {

struct Message {
    enum class Kind {
        log,    // a line for the log
        diag,   // a check's end
        ran,    // a repair or an undo's end
        offer,  // the backup an undo would restore, read off the GUI thread
        ask,    // a question a running repair waits on: `text`, answered through `answer`
    };
    Kind kind = Kind::log;
    std::string text;                                    // log
    print_core::LogTag tag = print_core::LogTag::none;   // log
    std::optional<print_core::Facts> facts;              // diag: none when gathering failed
    CheckFor purpose = CheckFor::report;                 // diag
    std::optional<CheckFor> then;                        // ran: the check to follow, if any
    print_core::LatestBackup offer;                      // offer
    int check_no = 0;  // log and diag of a check: which one (0: not from a check)
    std::shared_ptr<std::promise<bool>> answer;          // ask

    static Message log(std::string text, print_core::LogTag tag = print_core::LogTag::none);
    static Message diag(std::optional<print_core::Facts> facts, CheckFor purpose);
    static Message ran(std::optional<CheckFor> then);
    static Message undo_offer(print_core::LatestBackup latest);
    static Message ask(std::string text, std::shared_ptr<std::promise<bool>> answer);
};

// First in, first out, unbounded, safe to post to from any thread.
class MessageQueue {
public:
    void post(Message m);
    // The oldest message, or none at once when the queue is empty.
    std::optional<Message> take();
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::deque<Message> items_;
};

}  // namespace corvelin
