// The message record's info map and its text form.
#include "editor/support/Message.h"

namespace vornic::editor {

// Keeps a message's info pairs in one list searched from the front: adding under a known key
// overwrites the value in place, so a key occurs once and InfoKeys and ToString follow the order
// of first adding.
void Message::AddInfo(Variant key, Variant value) {
    for (auto& pair : info) {
        if (pair.first == key) {
            pair.second = std::move(value);
            return;
        }
    }
    info.emplace_back(std::move(key), std::move(value));
}

Variant Message::Info(const Variant& key) const {
    for (const auto& pair : info)
        if (pair.first == key) return pair.second;
    // A stored empty value gives this same result, so only HasInfo can tell it from a missing key.
    return Variant{};
}

bool Message::HasInfo(const Variant& key) const {
    for (const auto& pair : info)
        if (pair.first == key) return true;
    return false;
}

std::vector<Variant> Message::InfoKeys() const {
    std::vector<Variant> keys;
    keys.reserve(info.size());
    for (const auto& pair : info) keys.push_back(pair.first);
    return keys;
}

std::string Message::ToString() const {
    std::string out = "Type: " + variantText(type) + "\n";
    for (const auto& [key, value] : info) out += variantText(key) + ": " + variantText(value) + "\n";
    return out;
}

}  // namespace vornic::editor
