// The Qt input seams on their own: the key translation, the modifiers of
// the event being handled, QClipboard with a NUL character, the Edit items
// found by name, a contextual menu's clones, the drag item over mime data.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include "editor/widget/QtInputSeams.h"

namespace vornic::editor {
namespace {

TEST(QtInputSeamsTest, KeyTranslationTable) {
    using Kind = KeyTranslation::Kind;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        // Text delivers the bytes in result; Ignored and Consumed both come with an empty result.
        Kind kind;
        std::string result;
    };
    // Arrows give their control character with or without a modifier: Left with Control is still
    // 0x1c. A letter with Control or Alt is ignored instead, even though the event carries text.
    // Return and the keypad's Enter carry the same "\r" but differ in result, "\r" against 0x03. A
    // dead key is consumed, and a key Qt does not know still passes its text on as UTF-8.
    const Case cases[] = {
        {Qt::Key_Backspace, Qt::NoModifier, "\b", Kind::Text, "\x08"},
        {Qt::Key_Delete, Qt::NoModifier, "\x7f", Kind::Text, "\x7f"},
        {Qt::Key_Left, Qt::ControlModifier, "", Kind::Text, "\x1c"},
        {Qt::Key_Right, Qt::AltModifier, "", Kind::Text, "\x1d"},
        {Qt::Key_Up, Qt::ShiftModifier, "", Kind::Text, "\x1e"},
        {Qt::Key_Down, Qt::NoModifier, "", Kind::Text, "\x1f"},
        {Qt::Key_PageUp, Qt::NoModifier, "", Kind::Text, "\x0b"},
        {Qt::Key_PageDown, Qt::NoModifier, "", Kind::Text, "\x0c"},
        {Qt::Key_Home, Qt::NoModifier, "", Kind::Text, "\x01"},
        {Qt::Key_End, Qt::NoModifier, "", Kind::Text, "\x04"},
        {Qt::Key_Return, Qt::NoModifier, "\r", Kind::Text, "\r"},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", Kind::Text, "\x03"},
        {Qt::Key_Tab, Qt::NoModifier, "\t", Kind::Text, "\t"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "", Kind::Text, "\t"},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", Kind::Text, "\x1b"},
        {Qt::Key_A, Qt::NoModifier, "a", Kind::Text, "a"},
        {Qt::Key_A, Qt::ShiftModifier, "A", Kind::Text, "A"},
        {Qt::Key_A, Qt::ControlModifier, "\x01", Kind::Ignored, ""},
        {Qt::Key_X, Qt::AltModifier, "x", Kind::Ignored, ""},
        {Qt::Key_Dead_Circumflex, Qt::NoModifier, "", Kind::Consumed, ""},
        {Qt::Key_F5, Qt::NoModifier, "", Kind::Ignored, ""},
        {Qt::Key_Shift, Qt::ShiftModifier, "", Kind::Ignored, ""},
        {Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xC3\xA9"), Kind::Text, "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const KeyTranslation t = translateKey(c.key, c.modifiers, c.text);
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.text, c.result);
    }
}

TEST(QtInputSeamsTest, TheKeyboardStateIsTheHandledEventsWhileThereIsOne) {
    QtKeyboardState keys;
    {
        // A scope sets the modifiers that keys reports until it is destroyed, so scopes must nest
        // like the events they stand for.
        QtKeyboardState::EventScope outer(keys, Qt::ShiftModifier | Qt::ControlModifier);
        EXPECT_TRUE(keys.ShiftKey());
        EXPECT_TRUE(keys.CommandKey());
        EXPECT_FALSE(keys.OptionKey());
        {
            // The inner scope replaces the outer modifiers and does not add to them: Shift reads
            // as up although the outer event holds it.
            QtKeyboardState::EventScope inner(keys, Qt::AltModifier);
            EXPECT_TRUE(keys.OptionKey());
            EXPECT_FALSE(keys.ShiftKey());
        }
        // Leaving the inner scope brings back the outer event's modifiers, not the live keyboard
        // state.
        EXPECT_TRUE(keys.ShiftKey());
    }
    // Outside any event: the live state, no key held offscreen.
    EXPECT_FALSE(keys.ShiftKey());
}

TEST(QtInputSeamsTest, TheClipboardCarriesANulCharacter) {
    QtClipboard clipboard;
    // The length is given because construction from a plain literal would stop at the NUL. The
    // five bytes are a, NUL, b and the two of é.
    const std::string text("a\0b\xC3\xA9", 5);
    clipboard.setText(text);
    EXPECT_TRUE(clipboard.hasText());
    EXPECT_EQ(clipboard.text(), text);
    // Qt counts UTF-16 units, where é is one, so five bytes become four characters.
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), 4);
}

TEST(QtInputSeamsTest, EditItemsAreFoundByNameThroughTheInstalledLookup) {
    QtEditMenuItems items;
    // Without a lookup: the program's own, with the system's captions.
    ASSERT_NE(QtEditMenuItems::item("EditClear"), nullptr);
    EXPECT_EQ(QtEditMenuItems::item("EditClear")->text(), "&Delete");
    EXPECT_EQ(QtEditMenuItems::item("EditCut")->text(), "Cu&t");
    EXPECT_EQ(QtEditMenuItems::item("FileSave"), nullptr);
    items.setEnabled("EditCut", false);
    EXPECT_FALSE(items.isEnabled("EditCut"));
    // The enabled state belongs to the shared action and outlives this items object, so it is put
    // back for later tests in the same process.
    items.setEnabled("EditCut", true);

    QAction barCopy("&Copy");
    // The lookup comes first; a null answer falls back to the program's own item, as EditPaste
    // shows below.
    QtEditMenuItems::setLookup([&](const QString& name) { return name == "EditCopy" ? &barCopy : nullptr; });
    items.setEnabled("EditCopy", false);
    EXPECT_FALSE(barCopy.isEnabled());
    EXPECT_EQ(QtEditMenuItems::item("EditCopy"), &barCopy);
    EXPECT_NE(QtEditMenuItems::item("EditPaste"), nullptr);  // not in the bar: the program's own
    // The lookup holds references to the local barCopy, so it must be removed before this test
    // returns.
    QtEditMenuItems::setLookup(nullptr);
}

TEST(QtInputSeamsTest, AContextualMenusClonesRunTheirNamedCommand) {
    QMenu menu;
    QStringList chosen;
    QtContextMenu base(&menu, [&](const QString& name) { chosen << name; });
    EXPECT_EQ(base.Count(), 0);
    QtEditMenuItems().setEnabled("EditCopy", true);
    // Set before the clones are made, since the Paste clone is expected to come out disabled.
    QtEditMenuItems().setEnabled("EditPaste", false);
    base.AppendClone("EditCopy");
    base.AppendSeparator();
    base.AppendClone("EditPaste");
    base.AppendClone("NoSuchItem");
    // Copy, the separator and Paste make three; the unknown name adds no entry.
    ASSERT_EQ(base.Count(), 3);
    const auto actions = menu.actions();
    EXPECT_EQ(actions[0]->text(), "&Copy");
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(QKeySequence::Copy));
    // Widget context keeps the clone's shortcut from acting across the window, where a second
    // action with the same keys would make it ambiguous to Qt.
    EXPECT_EQ(actions[0]->shortcutContext(), Qt::WidgetShortcut);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_FALSE(actions[2]->isEnabled());
    actions[0]->trigger();
    // QAction ignores trigger() while disabled, so the list of chosen names holds only EditCopy.
    actions[2]->trigger();  // disabled: nothing
    EXPECT_EQ(chosen, QStringList{"EditCopy"});
    // Undoes the change to the shared Paste item, which outlives the temporary used to set it.
    QtEditMenuItems().setEnabled("EditPaste", true);
}

TEST(QtInputSeamsTest, ADragItemReadsTheMimeData) {
    QMimeData data;
    // The item is built while the mime data is still empty. The later checks pass only because it
    // reads the data at each call and takes no copy, so data must outlive it.
    QtDragItem empty(&data, nullptr);
    // Missing text is reported as no value, which differs from an empty string.
    EXPECT_FALSE(empty.text().has_value());
    EXPECT_FALSE(empty.hasRawData(kObjectIDMimeType));
    data.setData(kObjectIDMimeType, QByteArray("7"));
    EXPECT_TRUE(empty.hasRawData("objectID"));
    data.setText(QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(empty.text(), std::optional<std::string>("caf\xC3\xA9"));
    EXPECT_EQ(empty.source(), nullptr);
}

}  // namespace
}  // namespace vornic::editor
