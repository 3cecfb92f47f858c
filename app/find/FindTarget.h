// What the find and replace operations use of a code editor: its search,
// its selection, its text-change core and its alert. The editor control
// answers through CodeEditorFindTarget; the tests through a stand-in. All
// positions and lengths count characters (the editor's UTF-32 offsets).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vornic::app {

class FindTarget {
public:
    virtual ~FindTarget() = default;

    // The editor's Find: selects the first literal match of term at or after
    // startOffset (negative: the selection's end), wrapping once with an
    // alert when wrapAround; the offset it selected, or -1.
    virtual int64_t Find(const std::string& term, bool ignoreCase, bool wrapAround, bool redraw,
                         int64_t startOffset) = 0;

    virtual int64_t SelStart() = 0;
    virtual int64_t SelLength() = 0;
    virtual int64_t CaretPos() = 0;
    // Replaces the selection (or inserts at the caret) as one undoable edit
    // of a new undo group; the caret ends after the inserted text.
    virtual void SetSelText(const std::string& text) = 0;

    // One level of repaint suppression more for as long as the returned
    // hold lives; dropping it, on every way out, lowers the level again.
    using RepaintHold = std::shared_ptr<void>;
    [[nodiscard]] virtual RepaintHold SuppressRepaint() = 0;
    virtual void Redraw(bool force) = 0;

    // The text-change core, with the arguments that assigning SelText
    // passes but the undo group given. A read-only editor sounds the alert
    // and changes nothing.
    virtual void private_replace(int64_t offset, int64_t length, const std::string& text, int64_t undoGroup) = 0;
    // Whether the target may not be edited now: a read-only editor, as the
    // document window's editor is while a run holds it. The replacing
    // operations ask before they start.
    virtual bool ReadOnly() = 0;
    // Opens the folds that hide the line holding offset.
    virtual void RevealOffset(int64_t offset) = 0;

    // The whole text as the editor stores it, valid until its next change.
    virtual std::u32string_view Text32() = 0;

    // The system alert, through the editor's alert seam.
    virtual void Alert() = 0;
};

}  // namespace vornic::app
