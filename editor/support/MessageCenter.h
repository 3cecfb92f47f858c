// MessageCenter: the editor's message bus, publish and subscribe keyed on a
// message type (the posting object). A message is sent (delivered at once,
// on the caller's thread) or queued (delivered later by the queue timer,
// one message per event-loop turn, in order). Main thread only: the bus
// holds no lock. Receivers are held weakly: a receiver that is gone gets
// nothing and counts as unregistered.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "editor/support/Message.h"
#include "editor/support/Timer.h"

namespace vornic::editor {

using MessagePtr = std::shared_ptr<const Message>;

// The queue timer: the waiting messages, oldest first, and a timer of
// period 0 that is Single while messages wait and Off otherwise.
class MessageQueue {
public:
    explicit MessageQueue(std::unique_ptr<Timer> timer);

    // Appends the message; arms the timer when it is Off.
    void addMessage(MessagePtr message);
    // The oldest waiting message of that type whose info under key equals
    // value (a missing info value is the empty value); null when none.
    MessagePtr findMessageInQueue(const Variant& type, const Variant& key, const Variant& value) const;
    // One tick: takes the oldest message out, arms the timer again while
    // others wait, then delivers it. Arming before delivering means a
    // receiver that throws strands no waiting message.
    void Event_Action();

    size_t size() const { return queue.size(); }
    const Timer& timer() const { return *timer_; }

private:
    std::unique_ptr<Timer> timer_;
    std::deque<MessagePtr> queue;
};

namespace MessageCenter {

// Adds receiver to the receivers of type; registering twice is once.
void registerForMessage(const std::weak_ptr<MessageReceiver>& receiver, const Variant& type);
// Removes receiver from type; an emptied type loses its entry.
void unregisterForMessage(const std::weak_ptr<MessageReceiver>& receiver, const Variant& type);
// Removes receiver from every type.
void unregisterReceiver(const std::weak_ptr<MessageReceiver>& receiver);

// Delivers at once to the receivers of the message's type as registered
// when the call begins, in registration order; receivers added or removed
// meanwhile do not change who gets it. Nothing happens before the first
// registration; after it a null message throws std::invalid_argument. An
// exception of a receiver ends the delivery and reaches the caller.
void sendMessage(const MessagePtr& message);
// Puts the message into the queue (created with the first queued message,
// its timer from EditorGlobals::makeTimer). Dropped before the first
// registration and when null. Receivers are looked up at delivery.
void queueMessage(MessagePtr message);
// Whether a message of type with info key = value still waits.
bool isMessageInQueue(const Variant& type, const Variant& key, const Variant& value);

// Inspection for tests: the queue (null until the first queued message),
// whether the registry exists, and the number of receivers of a type.
const MessageQueue* queue();
bool hasRegistry();
int receiverCount(const Variant& type);

// Drops the registry and the queue (EditorGlobals::resetForTests calls it).
void resetForTests();

}  // namespace MessageCenter

}  // namespace vornic::editor
