// The bus's registry (types to receivers, both in registration order) and
// its queue. Everything runs on the main thread, so nothing is locked.
#include "editor/support/MessageCenter.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

namespace {

// Routes each message to the live receivers registered for its type, either at once or through a
// queue. Registration fills a list of type entries holding weak references; sendMessage finds the
// entry, takes strong references and calls each receiver in turn. queueMessage appends to a queue
// whose timer hands one message per tick back to sendMessage, so queued messages meet the
// registrations of that later moment. Both paths do nothing until a first registration has created
// the registry.
struct ReceiverEntry {
    std::weak_ptr<MessageReceiver> receiver;
    const MessageReceiver* address;  // identity together with the owner
};

struct TypeEntry {
    Variant type;
    std::vector<ReceiverEntry> receivers;
};

// Registry: none until the first registration, then for good.
std::optional<std::vector<TypeEntry>> gMessages;
// The queue's timer is the toolkit's: kept on the heap, so that the
// process's end (the toolkit's exit() when its display goes) never
// destroys it after the toolkit's own state; resetForTests releases it.
std::unique_ptr<MessageQueue>& gQueue = *new std::unique_ptr<MessageQueue>();

// Neither owner ordering before the other means both share one control block. The address alone
// could be reused by a later object, and the owner alone could cover several objects.
bool sameReceiver(const ReceiverEntry& entry, const std::weak_ptr<MessageReceiver>& receiver,
                  const MessageReceiver* address) {
    return entry.address == address && !entry.receiver.owner_before(receiver) &&
           !receiver.owner_before(entry.receiver);
}

// The registry must exist, as it is dereferenced unchecked. Adding or erasing a type invalidates
// the returned iterator.
std::vector<TypeEntry>::iterator findType(const Variant& type) {
    return std::find_if(gMessages->begin(), gMessages->end(),
                        [&](const TypeEntry& e) { return e.type == type; });
}

// Receivers that are gone count as unregistered.
void dropExpired(TypeEntry& entry) {
    std::erase_if(entry.receivers, [](const ReceiverEntry& r) { return r.receiver.expired(); });
}

}  // namespace

// The action captures this, so the queue must stay at one address while its timer lives.
MessageQueue::MessageQueue(std::unique_ptr<Timer> timer) : timer_(std::move(timer)) {
    timer_->setMode(TimerMode::Off);
    timer_->setPeriod(0);
    timer_->setAction([this] { Event_Action(); });
}

void MessageQueue::addMessage(MessagePtr message) {
    queue.push_back(std::move(message));
    if (timer_->mode() == TimerMode::Off) timer_->setMode(TimerMode::Single);
}

MessagePtr MessageQueue::findMessageInQueue(const Variant& type, const Variant& key,
                                            const Variant& value) const {
    for (const MessagePtr& m : queue)
        if (m->MessageType() == type && m->Info(key) == value) return m;
    return nullptr;
}

void MessageQueue::Event_Action() {
    assert(EditorGlobals::isMainThread());
    if (queue.empty()) return;
    MessagePtr message = std::move(queue.front());
    queue.pop_front();
    // This precedes delivery because addMessage arms only an Off timer. With A and B waiting, A's
    // tick sets Single and B's sets Off; if B's receiver then queues C, addMessage finds Off and
    // arms again.
    timer_->setMode(queue.empty() ? TimerMode::Off : TimerMode::Single);
    MessageCenter::sendMessage(message);
}

namespace MessageCenter {

void registerForMessage(const std::weak_ptr<MessageReceiver>& receiver, const Variant& type) {
    assert(EditorGlobals::isMainThread());
    std::shared_ptr<MessageReceiver> alive = receiver.lock();
    // Comes before the check for a dead receiver, so even such a call opens the bus for
    // queueMessage.
    if (!gMessages) gMessages.emplace();
    if (!alive) return;
    auto it = findType(type);
    if (it == gMessages->end()) {
        gMessages->push_back({type, {}});
        it = std::prev(gMessages->end());
    }
    dropExpired(*it);
    for (const ReceiverEntry& entry : it->receivers)
        if (sameReceiver(entry, receiver, alive.get())) return;
    it->receivers.push_back({receiver, alive.get()});
}

void unregisterForMessage(const std::weak_ptr<MessageReceiver>& receiver, const Variant& type) {
    assert(EditorGlobals::isMainThread());
    if (!gMessages) return;
    auto it = findType(type);
    if (it == gMessages->end()) return;
    // A receiver already gone gives null here, which matches no stored address; dropExpired then
    // removes its entry.
    const MessageReceiver* address = receiver.lock().get();
    std::erase_if(it->receivers, [&](const ReceiverEntry& e) { return sameReceiver(e, receiver, address); });
    dropExpired(*it);
    if (it->receivers.empty()) gMessages->erase(it);
}

void unregisterReceiver(const std::weak_ptr<MessageReceiver>& receiver) {
    assert(EditorGlobals::isMainThread());
    if (!gMessages) return;
    const MessageReceiver* address = receiver.lock().get();
    for (TypeEntry& entry : *gMessages) {
        std::erase_if(entry.receivers, [&](const ReceiverEntry& e) { return sameReceiver(e, receiver, address); });
        dropExpired(entry);
    }
    // Emptied types go in a second pass, since erasing inside the loop would invalidate its
    // iteration.
    std::erase_if(*gMessages, [](const TypeEntry& e) { return e.receivers.empty(); });
}

void sendMessage(const MessagePtr& message) {
    assert(EditorGlobals::isMainThread());
    if (!gMessages) return;
    if (!message) throw std::invalid_argument("MessageCenter::sendMessage: no message");
    auto it = findType(message->MessageType());
    if (it == gMessages->end()) return;
    // The receivers registered now; changes made during the delivery do
    // not touch this copy.
    std::vector<std::shared_ptr<MessageReceiver>> receivers;
    receivers.reserve(it->receivers.size());
    for (const ReceiverEntry& entry : it->receivers)
        if (auto r = entry.receiver.lock()) receivers.push_back(std::move(r));
    // The iterator must not be used from here on, as a receiver may register or unregister and so
    // move or erase the entry. The strong references keep every receiver alive until the loop
    // ends.
    for (const auto& receiver : receivers) receiver->receiveMessage(*message);
}

void queueMessage(MessagePtr message) {
    assert(EditorGlobals::isMainThread());
    if (!gMessages || !message) return;
    if (!gQueue) gQueue = std::make_unique<MessageQueue>(EditorGlobals::makeTimer());
    gQueue->addMessage(std::move(message));
}

// A message leaves the queue before its delivery, so its own receivers no longer find it here.
bool isMessageInQueue(const Variant& type, const Variant& key, const Variant& value) {
    if (!gQueue) return false;
    return gQueue->findMessageInQueue(type, key, value) != nullptr;
}

const MessageQueue* queue() { return gQueue.get(); }

bool hasRegistry() { return gMessages.has_value(); }

int receiverCount(const Variant& type) {
    if (!gMessages) return 0;
    auto it = findType(type);
    if (it == gMessages->end()) return 0;
    return static_cast<int>(std::count_if(it->receivers.begin(), it->receivers.end(),
                                          [](const ReceiverEntry& r) { return !r.receiver.expired(); }));
}

// Waiting messages are discarded undelivered, and sending or queueing does nothing again until the
// next registration.
void resetForTests() {
    gQueue.reset();
    gMessages.reset();
}

}  // namespace MessageCenter

}  // namespace vornic::editor
