// The one object that background tasks and the GUI thread share: a queue of messages.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "print_core/backup.h"
#include "print_core/facts.h"

namespace corvelin {

// "log": a line for the log; "diag": a check's end; "ran": a repair or restore's end;
// "offer": the backup an undo would restore, read off the GUI thread.
struct Message {
    std::string kind;
    std::string text;                        // log
    std::string tag;                         // log
    std::optional<print_core::Facts> facts;  // diag: none when gathering failed
    std::string purpose;                     // diag
    std::string then;                        // ran: purpose of the check to follow
    bool recheck = false;                    // ran
    print_core::LatestBackup offer;          // offer

    static Message log(std::string text, std::string tag = "");
    static Message diag(std::optional<print_core::Facts> facts, std::string purpose);
    static Message ran(std::string then, bool recheck);
    static Message undo_offer(print_core::LatestBackup latest);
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
