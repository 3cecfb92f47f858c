// The handler table: a short list searched by name (a window has 24).
#include "app/services/MenuHandlers.h"

namespace vornic::app {

// Plain and indexed handlers share one table: a plain one is wrapped in a lambda that drops the
// index, so call() has a single path for both.
void MenuHandlers::add(const QString& name, Handler handler) {
    addIndexed(name, [h = std::move(handler)](int) { return h(); });
}

void MenuHandlers::addIndexed(const QString& name, IndexedHandler handler) {
    for (Entry& e : entries_) {
        if (e.name == name) {
            // Registering a name again replaces its handler in place, so names stay unique and
            // names() keeps the first order.
            e.handler = std::move(handler);
            return;
        }
    }
    entries_.push_back({name, std::move(handler)});
}

bool MenuHandlers::has(const QString& name) const {
    for (const Entry& e : entries_) {
        if (e.name == name) return true;
    }
    return false;
}

std::optional<bool> MenuHandlers::call(const QString& name, int index) const {
    for (const Entry& e : entries_) {
        // A false from the handler means it declined; nullopt below means no entry.
        if (e.name == name) return e.handler(index);
    }
    return std::nullopt;
}

std::vector<QString> MenuHandlers::names() const {
    std::vector<QString> out;
    for (const Entry& e : entries_) out.push_back(e.name);
    return out;
}

}  // namespace vornic::app
