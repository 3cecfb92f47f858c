// LineManager: the line index of one editor. Divides the text of the gap
// buffer into TextLine objects (one per line, delimiter included, absolute
// offsets), follows every edit, folds blocks, maps rows of shown lines to
// lines, keeps the longest line, the line ending and the re-indentation
// range, and posts its change messages on the editor's message bus.
//
// Offsets are kept lazily: an edit fixes the lengths it changes and lowers a
// watermark; the offsets behind it are chained again when a line is looked
// up. So every line handed out by the index (getLine, getLongestLine, the
// lookups) has an exact Offset; a TextLine kept from before an edit may hold
// an old Offset until it is looked up again or validateOffsets() runs.
//
// The operations live in four files: division and lookup (LineManager.cpp),
// edits (LineManagerEdits.cpp), folding and rows (LineManagerFolding.cpp),
// messages, indentation range and attributes (LineManagerMessages.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "editor/buffer/GapBuffer.h"
#include "editor/lines/ShownLineTree.h"
#include "editor/lines/TextLine.h"
#include "editor/support/TextLineAttributes.h"
#include "editor/support/Variant.h"

namespace vornic::editor {

// Key 2 of a line symbols removed message: the lines whose symbols went,
// in line order.
using RemovedSymbolLines = std::vector<TextLinePtr>;

class LineManager {
public:
    // Message kinds (info key 1).
    static constexpr int64_t kLineCountChanged = 1;
    static constexpr int64_t kLinesChanged = 2;
    static constexpr int64_t kLongestLineChanged = 3;
    static constexpr int64_t kLineSymbolsRemoved = 4;

    // An index over buffer without lines until setText runs.
    LineManager(std::shared_ptr<GapBuffer> buffer, int64_t tabWidth);
    virtual ~LineManager();
    LineManager(const LineManager&) = delete;
    LineManager& operator=(const LineManager&) = delete;

    // The type and sender of the index's messages: receivers register for it.
    ObjectRef messageType() const { return ObjectRef::unowned(this); }
    const std::shared_ptr<GapBuffer>& TextStorage() const { return textStorage_; }

    // ---- Division and lookup ----

    // Rebuilds every line from the first length characters of the buffer.
    void setText(int64_t length);
    // Drops all lines; resets the records and the line ending (LF).
    void clear();

    int64_t Count() const { return static_cast<int64_t>(lines_.size()); }
    // The line at index (with its exact Offset), or null out of range.
    TextLinePtr getLine(int64_t index);
    // The line holding a character offset: see findLineNumberForOffset; 0
    // for offset 0 and the last line (or Count) for the text's end + delta.
    int64_t getLineNumberForOffset(int64_t offset, int64_t delta);

    // CR, LF or CR+LF: the first delimiter of the text divided last.
    const std::string& lineEnding() const { return lineEnding_; }

    // The longest line on record, or null when there is none.
    TextLinePtr getLongestLine();
    int64_t LongestLineIdx() const { return longestLineIndex_; }
    // Rebuilds the longest-line record from all lines.
    void rescanLengths();

    int64_t TabWidth() const { return mTabwidth_; }
    // Stores the width and gives it to every line.
    void setTabWidth(int64_t tabWidth);

    // Chains the offsets of every line, for holders of lines from before an edit.
    void validateOffsets();

    // ---- Edits (the buffer has already been changed) ----

    // The buffer replaced length characters at offset by text.
    void replace(int64_t offset, int64_t length, std::u32string_view text, bool markDirty);
    void replace(int64_t offset, int64_t length, std::string_view text, bool markDirty);
    void insert(int64_t offset, std::u32string_view text, bool markDirty) { replace(offset, 0, text, markDirty); }
    void remove(int64_t offset, int64_t length) { replace(offset, length, std::u32string_view(), true); }

    // ---- Folding, visibility, block navigation ----

    // The end line of the block the line starts (nested blocks of its rule
    // skipped), or -1. With anyLine any line's start rule is used.
    int64_t nextBlockEndLine(int64_t line, bool anyLine);
    // The start line of the block the line ends, or -1.
    int64_t previousBlockStartLine(int64_t line, bool anyLine);
    // Folds the block that starts or ends at the line, or unfolds it;
    // returns its start line, or -1 when the line has no partner. A fold
    // takes the block's lines as they stand and keeps them (its extent)
    // until it is opened, whatever the block markers say later. A folded
    // line opens whatever became of its block: unfolding shows the lines
    // it takes but those that other folds still hide; a block still the
    // one folded also shows the lines of a folded block of another rule
    // wholly inside it (that line stays folded, hiding nothing).
    int64_t toggleLineFolding(int64_t line);
    // Opens a folded line through the lines it takes (those of every fold
    // inside, of any rule, stay hidden), whether or not it still has a
    // block: for a fold that lost its block and for a line that an edit
    // divides afresh or merges away. A line out of sight shows only the
    // lines past those the folds above it hide. Returns the line, or -1
    // when it is not folded.
    int64_t openFold(int64_t line);
    // The last line a folded line's fold takes, or -1 when it is not folded.
    int64_t foldEnd(int64_t line);
    void foldAll();
    void unfoldAll();
    // Unfolds whatever hides the line: the folded lines from it up to the
    // nearest shown line, outermost first. A line past the last raises the
    // out-of-bounds error; a negative one does nothing.
    void revealLine(int64_t line);

    // The number of hidden lines (always current).
    int64_t invisibleLines();
    // The line shown in a row (rows count shown lines from 0); the last
    // line when fewer lines are shown.
    int64_t getNumberOfLinesNeededToView(int64_t row);
    // The row of a line; a hidden line gives the row of the nearest shown
    // line above it.
    int64_t getNumberOfVisibleLinesUpToLine(int64_t line);
    // The nearest shown line at or after the line (turning back at the end).
    int64_t nextVisibleLine(int64_t line);
    // The nearest shown line at or before the line, or -1.
    int64_t previousVisibleLine(int64_t line);

    // ---- Messages, re-indentation range, attributes ----

    // A lines changed message for all lines.
    void MarkAllLinesAsChanged();
    // Widens the re-indentation range to the line and marks it.
    void LineNeedsIndentation(int64_t line);
    // The first line of the range moves on when it was re-indented.
    void LineIsIndented(int64_t line);
    // Empties the range: first Count, last -1.
    void IndentationFinished();
    int64_t FirstLineForIndentation() const { return mFirstLineForIndentation_; }
    int64_t LastLineForIndentation() const { return mLastLineForIndentation_; }

    // The attributes records of the lines a character range touches.
    TextLineAttributesList getAttributesOfLinesInRange(int64_t offset, int64_t length);
    // Gives those lines the records of attrs, in order; lines past the end
    // of attrs keep theirs.
    void setAttributesOfLinesInRange(int64_t offset, int64_t length, const TextLineAttributesList& attrs);
    void clearDirtyLines();

    // The line store's lock, made and entered only by the editor's lines
    // guard; the index never touches it.
    std::shared_ptr<std::recursive_mutex> linesLock;

protected:
    // Divides length characters of the buffer from offset into new lines
    // placed from index first on; returns how many it made.
    int64_t createLines(int64_t first, int64_t offset, int64_t length, int64_t indent, int64_t continuedFrom,
                        bool markDirty);
    void appendLine(TextLinePtr line);
    void insertLine(int64_t index, TextLinePtr line);
    // The last line whose Offset is not above offset; -1 when none.
    int64_t findLineNumberForOffset(int64_t offset);
    // Gives the lines from first on consecutive offsets starting at offset.
    void fixOffsets(int64_t first, int64_t offset);
    // How many lines from line on a replaced range touches.
    int64_t getNumberOfAffectedLines(int64_t line, int64_t offset, int64_t length);
    // Before an edit of the lines first..last: the folds that hide them
    // open, and so do the folds of those that go or are divided afresh
    // (all of them but the first, and the first when firstRebuilt).
    void openFoldsForEdit(int64_t first, int64_t last, bool firstRebuilt);
    // Unfolds a folded line as a click does (see toggleLineFolding).
    int64_t unfoldBlock(int64_t start);
    // Opens the fold of start; with showOtherRules, a hiding fold wholly
    // inside it whose line starts no block of rule shows its lines.
    void openExtent(int64_t start, const Scanner* rule, bool showOtherRules);
    // The furthest the hiding folds that hide a line reach: the folded
    // lines from it up to the nearest shown line (the line itself when
    // none hides it).
    int64_t coverReach(int64_t line);
    void removeLine(int64_t index);
    // Removes the lines from up to, not including, to (negative from and a
    // to below 1 count from the end).
    void RemoveLineSlice(int64_t from, int64_t to);

    void NotifyLineCountChanged();
    void NotifyLineChangedRange(int64_t first, int64_t count);
    void NotifyMaxLineLengthChanged(int64_t line);
    // Posts a line symbols removed message for the lines of first..last
    // that carry symbols: sent for up to three lines, queued otherwise.
    void RemoveLineSymbols(int64_t first, int64_t last);

    // Counts the hidden lines afresh.
    int64_t calcInvisibleLines();

private:
    void FindLineLengths(std::u32string_view text, std::vector<int64_t>& lengths, std::vector<int64_t>& delimiters);
    std::vector<TextLinePtr> linesInRange(int64_t offset, int64_t length);
    int64_t TextLength() const { return textStorage_->Length(); }

    // The exact Offset of line index (chaining the offsets up to it).
    int64_t offsetOf(int64_t index);
    void ensureOffsets(int64_t upTo);
    // Placing and dropping lines, with the records that follow positions.
    // After the longest line lost length: a line of the old longest length,
    // looked for from line near on, else the longest of all.
    void relocateLongest(int64_t near);
    void placeLines(int64_t first, std::vector<TextLinePtr>&& made);
    void eraseLines(int64_t from, int64_t to);
    // The only writer of TextLine::visible.
    void setShown(int64_t index, bool shown);
    // The only writer of the fold fields: span -1 unfolds the line, else it
    // folds it taking span lines, hiding them unless shown.
    void setFold(int64_t index, int64_t span, bool shown);
    ShownLineTree& shownTree();
    void postInfo(int64_t kind, int64_t first, const int64_t* second);

    std::shared_ptr<GapBuffer> textStorage_;
    std::vector<TextLinePtr> lines_;
    std::string lineEnding_ = "\n";
    int64_t longestLineIndex_ = 0;
    int64_t longestLineLength_ = 0;
    bool needsLongestRescan_ = false;
    int64_t mFirstLineForIndentation_ = 0;
    int64_t mLastLineForIndentation_ = 0;
    int64_t mTabwidth_ = 0;

    // The slot of a line being rebuilt (removeLine then createLines), which
    // the first new line fills; -1 otherwise. Count() is one too many
    // while it is set.
    int64_t holeAt_ = -1;
    // Lines 0 .. validOffsets_ - 1 hold exact offsets.
    int64_t validOffsets_ = 0;
    // The number of hidden lines, kept exact by setShown and the removals.
    int64_t currentInvisibleLines_ = 0;
    // The folded lines whose lines show (TextLine::foldShown): only while
    // there are any does an edit look above its lines for folds to open.
    int64_t shownFolds_ = 0;
    ShownLineTree shownTree_;
    bool shownTreeValid_ = false;
    // While foldAll runs: the end line of each start line, -2 where the
    // line is no start of a rule (its walk is done by scanning).
    const std::vector<int64_t>* blockEnds_ = nullptr;
};

}  // namespace vornic::editor
