// MenuHandlers: a table of menu command handlers by item name, as a
// control, a window or the application object registers them. A handler
// returns true when it handled the command; false lets the choice go on
// to the next level.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace vornic::app {

class MenuHandlers {
public:
    using Handler = std::function<bool()>;
    // Handlers of an item set receive the chosen member's index.
    using IndexedHandler = std::function<bool(int index)>;

    void add(const QString& name, Handler handler);
    void addIndexed(const QString& name, IndexedHandler handler);

    bool has(const QString& name) const;
    // The handler's answer, or nothing when no handler bears the name.
    std::optional<bool> call(const QString& name, int index) const;
    // The registered names in registration order.
    std::vector<QString> names() const;

private:
    struct Entry {
        QString name;
        IndexedHandler handler;
    };
    std::vector<Entry> entries_;
};

}  // namespace vornic::app
