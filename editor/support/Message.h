// Message: one notification on the editor's message bus: its type (in
// this system the posting object), its sender, and its info pairs. Key 1
// holds the kind, keys 2 and 3 the kind's arguments. MessageReceiver is
// the interface of whoever handles messages (the editor control).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/support/Variant.h"

namespace vornic::editor {

class Message {
public:
    // The info keys the posters use.
    static constexpr int64_t kKindKey = 1;
    static constexpr int64_t kFirstArgumentKey = 2;
    static constexpr int64_t kSecondArgumentKey = 3;

    Message(Variant type, ObjectRef sender) : type(std::move(type)), messageSender(std::move(sender)) {}
    // The usual message: the poster is both type and sender.
    explicit Message(ObjectRef poster) : type(poster), messageSender(poster) {}

    // Stores value under key, replacing an earlier value (which keeps its
    // place in the key order).
    void AddInfo(Variant key, Variant value);
    // The value under key; empty when there is none.
    Variant Info(const Variant& key) const;
    // The integer under key; 0 when there is none or it is no integer.
    int64_t InfoInteger(int64_t key) const { return variantInteger(Info(Variant(key))); }
    // The kind (key 1) as an integer.
    int64_t Kind() const { return InfoInteger(kKindKey); }
    bool HasInfo(const Variant& key) const;
    int64_t InfoCount() const { return static_cast<int64_t>(info.size()); }
    // The keys in the order they were first added.
    std::vector<Variant> InfoKeys() const;

    const Variant& MessageType() const { return type; }
    const ObjectRef& Sender() const { return messageSender; }

    // "Type: <type>\n" then "<key>: <value>\n" per info pair, in key order.
    std::string ToString() const;

private:
    Variant type;
    ObjectRef messageSender;
    std::vector<std::pair<Variant, Variant>> info;  // few pairs: a list beats a map
};

// Handles the messages of the types it registered for. Called on the
// thread that delivers: at once for a sent message, on the main thread's
// event loop for a queued one. May post further messages from inside.
class MessageReceiver {
public:
    virtual ~MessageReceiver() = default;
    virtual void receiveMessage(const Message& message) = 0;
};

}  // namespace vornic::editor
