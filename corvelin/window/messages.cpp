/*
 * Builds each kind of message with only the fields that kind uses, the rest left at their
 * defaults, and passes them between threads through a deque behind one mutex.
 */
#include "messages.h"

namespace corvelin {

Message Message::log(std::string text, print_core::LogTag tag) {
    Message m;
    m.kind = Kind::log;
    m.text = std::move(text);
    m.tag = tag;
    return m;
}

// check_no stays 0, so a message that belongs to a numbered check needs it set before post.
Message Message::diag(std::optional<print_core::Facts> facts, CheckFor purpose) {
    Message m;
    m.kind = Kind::diag;
    m.facts = std::move(facts);
    m.purpose = purpose;
    return m;
}

Message Message::ran(std::optional<CheckFor> then) {
    Message m;
    m.kind = Kind::ran;
    m.then = then;
    return m;
}

Message Message::undo_offer(print_core::LatestBackup latest) {
    Message m;
    m.kind = Kind::offer;
    m.offer = std::move(latest);
    return m;
}

Message Message::ask(std::string text, std::shared_ptr<std::promise<bool>> answer) {
    Message m;
    m.kind = Kind::ask;
    m.text = std::move(text);
    m.answer = std::move(answer);
    return m;
}

void MessageQueue::post(Message m) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(m));
}

// The empty test and the removal share one lock, so two takers never get the same message.
std::optional<Message> MessageQueue::take() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    Message m = std::move(items_.front());
    items_.pop_front();
    return m;
}

// The count can be out of date once the lock is released.
std::size_t MessageQueue::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

}  // namespace corvelin
