// Fuzz target of the editor control: a CodeEditor set up as the document
// window sets it (headless seams, the built-in highlight definition,
// autocompletion from a few keywords, visual or text indentation), driven
// by a byte script of edits at offsets, selection changes, keys with
// modifiers, undo and redo, folds, re-indentation, finds, clicks, the Edit
// commands, new texts, paint passes on the recording graphics and
// highlighter slices.
//
// After every step: the selection lies inside the text with the caret in
// it, the caret line is the caret's, the line index divides the text as a
// fresh division would, the hidden lines are exactly those the folds take
// (none with folding off), each fold keeps the lines it took, a fold
// appears only by a fold command or by colouring a block whose end line
// was hidden, a text unlike the saved one counts as modified, and no
// repaint suppression is left raised. At the end: the
// finished highlighting colours the lines as a fresh control colours the
// same text and leaves no fold without its block, undoing everything gives the
// loaded text back (unmodified) and redoing everything the final one, and
// closing leaves no timer armed. Any difference aborts; the sanitizers
// watch the rest.
//
// Input: a settings byte, a starting text (length byte, then one token per
// byte), then steps of an operation byte and its arguments.
#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/Utf8.h"
#include "editor/buffer/BufferErrors.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/control/ControlFakes.h"
#include "editor/control/InputSeams.h"
#include "editor/highlight/BuiltinDefinition.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/lines/LineManager.h"
#include "editor/paint/RecordingGraphics.h"
#include "editor/paint/RecordingPicture.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"
#include "editor/support/PaTrie.h"
#include "editor/support/UndoManager.h"
#include "editor_lines_division.h"

namespace {

using namespace vornic;
using namespace vornic::editor;

// Aborts, naming the broken rule, when ok is false.
void checkThat(bool ok, const char* rule) {
    if (ok) return;
    std::fprintf(stderr, "editor_control_fuzz: broken: %s\n", rule);
    std::abort();
}
#define CHECK(ok) checkThat((ok), #ok)

// With EDITOR_CONTROL_FUZZ_TRACE set, each step is written to standard
// error, so a crashing input reads as a test case.
bool tracing() {
    static const bool on = std::getenv("EDITOR_CONTROL_FUZZ_TRACE") != nullptr;
    return on;
}
#define TRACE(...)                                        \
    do {                                                  \
        if (tracing()) std::fprintf(stderr, __VA_ARGS__); \
    } while (false)
// A text as a C string literal's body.
std::string escaped(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '"':
            case '\\':
                out += '\\';
                out += static_cast<char>(c);
                break;
            default:
                if (c < 32 || c == 127) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02x", c);
                    out += hex;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

// The control with what the script drives in reach.
class FuzzEditor : public CodeEditor {
public:
    explicit FuzzEditor(std::shared_ptr<ControlPlatform> platform) : CodeEditor(std::move(platform)) {}
    using CodeEditor::changeSelection;
    using CodeEditor::CurrentEventID;
    using CodeEditor::hasFocus;
    using CodeEditor::lines;

    // What checkFolds keeps from one check to the next: each fold seen,
    // by its folded line and the last line it takes (objects and lines),
    // and whether it hid them; the hidden lines; and whether the step
    // since was a fold command.
    struct SeenFold {
        TextLinePtr start, last;
        int64_t at, lastAt;  // their lines then
        bool hides;
    };
    std::vector<SeenFold> folds;
    std::unordered_set<TextLinePtr> hidden;
    bool foldCommand = false;
};

// Modifier keys as the script holds them.
class ScriptKeyboard : public KeyboardState {
public:
    bool shift = false, option = false, command = false;
    bool ShiftKey() const override { return shift; }
    bool OptionKey() const override { return option; }
    bool CommandKey() const override { return command; }
};

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // 0 to limit, now and then just outside it (-1 or limit + 1).
    int64_t offset(int64_t limit) {
        const uint8_t b = byte();
        if (b == 255) return limit + 1;
        if (b == 254) return -1;
        return limit <= 0 ? 0 : static_cast<int64_t>((b << 8 | byte()) % (limit + 1));
    }
    int64_t upTo(int64_t limit) { return limit <= 0 ? 0 : byte() % (limit + 1); }
    // A text of up to four tokens.
    std::string text() {
        std::string s;
        for (int n = byte() % 5; n > 0; --n) s += token(byte());
        return s;
    }
    // The pieces texts are made of: block openers and closers of the
    // built-in definition, comments, strings, numbers, every line ending,
    // ETX, tabs, letters of several widths, a code point that is no
    // character.
    static std::string_view token(uint8_t b) {
        // clang-format off
        static constexpr std::string_view kTokens[] = {
            "if x = 1\n", "end if\n", "while y\n", "end while\n", "function f\n", "end function\n",
            "program p\n", "end program\n", "transaction\n", "end transaction\n", "data\n", "end data\n",
            "else\n", "end", " if", "// note\n", "' echo\n", "\"quoted", "\"", "'", "1.5", "&h1F", "42",
            "(", ")", "[", "]", "{", "}", "é", "𝄞", "\r\n", "\r", "\n", "\x03", "\t", "  ", " ", "a", "b",
            "select", "join", "x", "\xed\xa0\x80", "\xef\xbf\xbe", "relation r\n", "\t\tend if", "café"};
        // clang-format on
        return kTokens[b % std::size(kTokens)];
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

std::shared_ptr<HighlightDefinition> builtin() {
    static std::shared_ptr<HighlightDefinition> d = [] {
        auto definition = std::make_shared<HighlightDefinition>();
        CHECK(definition->LoadFromXml(builtinHighlightDefinition()));
        return definition;
    }();
    return d;
}

// What a control stands on for one input: class-wide state from scratch,
// timers on a hand-cranked loop, recording pictures, a keyword trie.
struct Stage {
    Stage() {
        EditorGlobals::resetForTests();
        EditorGlobals::setLastResortHandler([](std::exception_ptr) { std::abort(); });
        loop.install();
        pictures->addMarkerBitmaps();
        EditorGlobals::setPictureFactory(pictures);
        for (std::string_view word : {"select", "join", "project", "program", "print", "end", "end if", "while"})
            keywords.addKey(word);
    }
    ~Stage() { EditorGlobals::resetForTests(); }

    ManualEventLoop loop;
    std::shared_ptr<RecordingPictureFactory> pictures = std::make_shared<RecordingPictureFactory>();
    std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>();
    std::shared_ptr<ScriptKeyboard> keyboard = std::make_shared<ScriptKeyboard>();
    PaTrie keywords;
};

// The settings byte: the layout's values that the document window fixes
// and that the control also supports otherwise.
struct Settings {
    bool folding, indentVisually, keepIndented, autoClose, autoIndent, lineNumbers;
    int64_t tabWidth;

    static Settings from(uint8_t b) {
        return {(b & 1) != 0,  (b & 2) != 0,  (b & 4) != 0,          (b & 8) != 0,
                (b & 16) != 0, (b & 32) != 0, 1 + ((b >> 6) & 3) * 2};
    }
};

std::shared_ptr<FuzzEditor> makeEditor(Stage& stage, const Settings& s) {
    auto e = std::make_shared<FuzzEditor>(stage.platform);
    e->setSize(360, 130);  // ten rows
    InputSeams seams = InputSeams::headless();
    seams.keyboard = stage.keyboard;
    e->setInputSeams(seams);
    // The document window's layout, switches from the settings byte.
    e->AutoCloseBrackets = s.autoClose;
    e->AutoIndentNewLines = s.autoIndent;
    e->setBackColor(Color(0xFFFFFF));
    e->ClearHighlightedRangesOnTextChange = false;
    e->setDisplayDirtyLines(true);
    e->setDisplayLineNumbers(s.lineNumbers);
    e->setDisplayRightMarginMarker(true);
    e->EnableAutocomplete = true;
    e->setEnableLineFoldings(s.folding);
    e->HighlightMatchingBrackets = false;
    e->setIgnoreRepaint(false);
    e->setIndentVisually(s.indentVisually);
    e->setKeepEntireTextIndented(s.keepIndented);
    e->setLeftMarginOffset(4);
    e->setLineNumbersTextFont("Monaco");
    e->setLineNumbersTextSize(10);
    e->setTabWidth(s.tabWidth);
    e->setTextFont("Monaco");
    e->setTextSize(13);
    PaTrie* keywords = &stage.keywords;
    e->Events.AutocompleteOptionsForPrefix = [keywords](const std::string& prefix) {
        auto options = std::make_shared<AutocompleteOptions>();
        options->Prefix = prefix;
        options->Options = keywords->wordsForPrefix(prefix, options->LongestCommonPrefix);
        return options;
    };
    ScriptKeyboard* keyboard = stage.keyboard.get();
    e->Events.ShouldTriggerAutocomplete = [keyboard](const std::string& key, bool hasOptions) {
        return key == "\t" && hasOptions && !keyboard->option;
    };
    e->SetScrollbars(std::make_shared<RecordingScrollBar>("h"), std::make_shared<RecordingScrollBar>("v"));
    e->Event_Open();
    e->setSyntaxDefinition(builtin());
    return e;
}

// The line index divides the text as a fresh division would: lines end
// after each CR, LF or CR+LF, the last line without one.
void checkLines(FuzzEditor& e) { CHECK(dividesAfresh(*e.lines(), utf8::toUtf32(e.Text()))); }

// The state after a step, when tracing.
void traceState(FuzzEditor& e) {
    TRACE("  -> sel %" PRId64 "+%" PRId64 " caret %" PRId64 " on line %" PRId64 " (%" PRId64 ") text \"%s\"\n",
          e.SelStart(), e.SelLength(), e.CaretPos(), e.CaretLine(), e.LineNumAtCharPos(e.CaretPos()),
          escaped(e.Text()).c_str());
    // Folded lines as "F" ("f" when the fold's lines show), hidden ones
    // as "h", once anything is folded.
    std::string folds;
    bool any = false;
    for (int64_t i = 0; i < e.LineCount(); ++i) {
        const TextLinePtr line = e.lines()->getLine(i);
        folds += line->folded ? (line->foldShown ? 'f' : 'F') : line->visible ? '.' : 'h';
        any = any || line->folded || !line->visible;
    }
    if (any) TRACE("     folds %s\n", folds.c_str());
}

// Folds: with folding off nothing is folded or hidden. With it on, each
// folded line takes the lines after it through the last line of its fold,
// its extent, which is the block's as the markers stood when it was folded
// and moves with that line through edits elsewhere (an edit into it opens
// it), whatever the markers say later. A line is hidden exactly when the
// extent of a fold that hides takes it; a fold whose lines an unfold of a
// block of another rule around it showed hides nothing until it is opened.
//
// From one check to the next the target keeps each fold it saw, by its
// folded line and its last line, and the hidden lines: a fold keeps its
// last line; a fold seen for the first time takes its block, all hidden,
// and comes from a fold command or from colouring the block's line while
// its end line was hidden: hidden at the last check, or by another fold
// that colouring made since (which may take a block's end line that showed
// before); a fold that hid its lines shows them only when a fold around
// it, which hid them too, was opened.
void checkFolds(FuzzEditor& e) {
    const std::shared_ptr<LineManager> lines = e.lines();
    const int64_t count = lines->Count();
    if (!e.EnableLineFoldings()) {
        for (int64_t i = 0; i < count; ++i) CHECK(lines->getLine(i)->visible && !lines->getLine(i)->folded);
        e.folds.clear();
        e.hidden.clear();
        return;
    }
    std::vector<TextLinePtr> line(static_cast<size_t>(count));
    std::unordered_map<const TextLine*, int64_t> indexOf;
    for (int64_t i = 0; i < count; ++i) {
        line[i] = lines->getLine(i);
        indexOf[line[i].get()] = i;
    }
    const auto index = [&](const TextLinePtr& l) {
        const auto found = indexOf.find(l.get());
        return found == indexOf.end() ? int64_t{-1} : found->second;
    };
    int64_t coveredThrough = -1;  // the furthest the hiding folds so far take
    for (int64_t i = 0; i < count; ++i) {
        CHECK(line[i]->visible == (i > coveredThrough));
        if (!line[i]->folded) continue;
        CHECK(lines->foldEnd(i) > i);
        if (!line[i]->foldShown) coveredThrough = std::max(coveredThrough, lines->foldEnd(i));
    }
    std::vector<FuzzEditor::SeenFold> now;
    std::vector<std::pair<int64_t, int64_t>> coloured;  // new folds no command made: line, last line
    for (int64_t i = 0; i < count; ++i) {
        if (!line[i]->folded) continue;
        const int64_t last = lines->foldEnd(i);
        const bool hides = !line[i]->foldShown;
        const auto seen =
            std::find_if(e.folds.begin(), e.folds.end(), [&](const FuzzEditor::SeenFold& f) { return f.start == line[i]; });
        if (seen == e.folds.end()) {
            CHECK(hides && line[i]->isBlockStart(nullptr) && lines->nextBlockEndLine(i, false) == last);
            if (!e.foldCommand) coloured.push_back({i, last});
        } else {
            CHECK(line[last] == seen->last);
            CHECK(seen->hides || !hides);
            if (seen->hides && !hides) {
                // Shown by the opening of a fold that held it when last
                // seen; that fold's line may have been divided afresh since.
                const bool openedAround = std::any_of(e.folds.begin(), e.folds.end(), [&](const FuzzEditor::SeenFold& f) {
                    const bool stillHides = index(f.start) >= 0 && f.start->folded && !f.start->foldShown;
                    return f.hides && !stillHides && f.at < seen->at && f.lastAt >= seen->lastAt;
                });
                CHECK(openedAround);
            }
        }
        now.push_back({line[i], line[last], i, last, hides});
    }
    // Without a fold command every new fold is colouring's: its end line
    // was hidden before the step or lies in the lines of another such fold.
    std::vector<std::pair<int64_t, int64_t>> made;
    for (bool grew = true; grew;) {
        grew = false;
        for (auto fold = coloured.begin(); fold != coloured.end();) {
            const int64_t end = fold->second;
            const bool endWasHidden =
                e.hidden.count(line[end]) > 0 || std::any_of(made.begin(), made.end(), [&](const auto& m) {
                    return m.first < end && end <= m.second;
                });
            if (endWasHidden) {
                made.push_back(*fold);
                fold = coloured.erase(fold);
                grew = true;
            } else {
                ++fold;
            }
        }
    }
    CHECK(coloured.empty());
    e.folds = std::move(now);
    e.hidden.clear();
    for (int64_t i = 0; i < count; ++i) {
        if (!line[i]->visible) e.hidden.insert(line[i]);
    }
}
// What must hold after every step. saved: the text the history starts at.
void checkState(FuzzEditor& e, const std::string& saved) {
    const int64_t length = e.TextLength();
    CHECK(e.SelStart() >= 0 && e.SelLength() >= 0 && e.SelStart() + e.SelLength() <= length);
    CHECK(e.CaretPos() >= e.SelStart() && e.CaretPos() <= e.SelStart() + e.SelLength());
    CHECK(e.CaretLine() == e.LineNumAtCharPos(e.CaretPos()));
    CHECK(!e.IgnoreRepaint());
    // A text unlike the saved one is never clean.
    CHECK(e.IsDirty() || e.Text() == saved);
    checkLines(e);
    checkFolds(e);
}

// Every line's colours, one text per line.
std::vector<std::string> colours(FuzzEditor& e) {
    std::vector<std::string> out;
    for (int64_t i = 0; i < e.LineCount(); ++i) {
        const TextLinePtr line = e.lines()->getLine(i);
        std::string s = std::to_string(line->Offset()) + ":";
        for (const TextSegment& w : line->words)
            s += " " + std::to_string(w.Offset()) + "+" + std::to_string(w.Length()) + "/" + std::to_string(w.Type) +
                 "/" + std::to_string(w.TextColor.rgb) + (w.Bold ? "b" : "");
        out.push_back(std::move(s));
    }
    return out;
}

// The key texts the control acts on: control codes, then typed text.
std::string key(uint8_t b) {
    static constexpr std::string_view kKeys[] = {
        "\r",   "\x08", "\x7f", "\t", "\x1c", "\x1d", "\x1e", "\x1f", "\x01", "\x04", "\x0b", "\x0c", "\x03",
        "\x1b", "e",    "n",    "d",  " ",    "i",    "f",    "(",    ")",    "\"",   "/",    "é",    "end if"};
    return std::string(kKeys[b % std::size(kKeys)]);
}

// One step of the script.
// saved: the text the undo history starts from (a new text replaces it,
// unless its assignment is recorded as an undoable step).
void step(Stage& stage, FuzzEditor& e, Input& in, std::string& saved) {
    const int64_t length = e.TextLength();
    const uint8_t op = in.byte();
    // The tick clock moves a little at every step, a lot now and then, so
    // typing runs both join and split.
    stage.platform->tickCount += (op & 0x80) ? 200 : 1;
    // Folds may appear only by the fold commands: a click (in the gutter),
    // Fold All, the fold at the caret and a toggled line.
    e.foldCommand = op % 21 == 15;
    switch (op % 21) {
        case 0:
        case 1: {
            // An insert or a replacement; out of the text it must be refused
            // before anything changes.
            const int64_t offset = in.offset(length);
            const int64_t count = op % 20 == 0 ? 0 : in.upTo(12);
            const std::string text = in.text();
            const std::string before = e.Text();
            const size_t depth = e.UndoMgr()->undoDepth();
            try {
                if (in.byte() & 1) e.CurrentEventID = EditorGlobals::NewUndoEventID();
                TRACE("Replace(%" PRId64 ", %" PRId64 ", \"%s\") group %" PRId64 "\n", offset, count,
                      escaped(text).c_str(), e.CurrentEventID);
                e.Replace(offset, count, text, true);
                CHECK(offset >= 0 && offset <= length);
            } catch (const OutOfBoundsException&) {
                CHECK(offset < 0 || offset > length);
                CHECK(e.Text() == before && e.UndoMgr()->undoDepth() == depth);
            }
            break;
        }
        case 2: {
            // The core's replacement that keeps the selection, as
            // indentation calls it.
            const int64_t offset = in.upTo(length);
            const int64_t count = in.upTo(8);
            const std::string text = in.text();
            TRACE("private_replace(%" PRId64 ", %" PRId64 ", \"%s\", keepSelection)\n", offset, count,
                  escaped(text).c_str());
            e.private_replace(offset, count, text, false, -1, true, true);
            break;
        }
        case 3: {
            const int64_t offset = in.offset(length);
            const int64_t count = in.upTo(10);
            const bool back = in.byte() & 1;
            TRACE("private_remove(%" PRId64 ", %" PRId64 ", %d)\n", offset, count, back);
            e.private_remove(offset, count, back);
            break;
        }
        case 4: {
            const int64_t start = in.offset(length);
            const int64_t count = static_cast<int64_t>(in.byte() % 17) - 8;
            TRACE("changeSelection(%" PRId64 ", %" PRId64 ")\n", start, count);
            e.changeSelection(start, count, false);
            break;
        }
        case 5:
        case 6:
        case 7: {
            const uint8_t mods = in.byte();
            stage.keyboard->shift = mods & 1;
            stage.keyboard->option = mods & 2;
            stage.keyboard->command = mods & 4;
            const std::string k = key(in.byte());
            TRACE("key \"%s\" shift %d option %d command %d\n", escaped(k).c_str(), stage.keyboard->shift,
                  stage.keyboard->option, stage.keyboard->command);
            e.Event_KeyDown(k);
            stage.keyboard->shift = stage.keyboard->option = stage.keyboard->command = false;
            break;
        }
        case 8:
            TRACE("Undo\n");
            e.Undo();
            break;
        case 9:
            TRACE("Redo\n");
            e.Redo();
            break;
        case 10: {
            const uint8_t which = in.byte() % 5;
            e.foldCommand = which == 0 || which == 2 || which == 4;
            if (which == 0) {
                TRACE("FoldAllLines\n");
                e.FoldAllLines();
            } else if (which == 1) {
                TRACE("UnfoldAllLines\n");
                e.UnfoldAllLines();
            } else if (which == 2) {
                TRACE("FoldBlockAtCaretPos\n");
                e.FoldBlockAtCaretPos();
            } else if (which == 3) {
                TRACE("setEnableLineFoldings(%d)\n", !e.EnableLineFoldings());
                e.setEnableLineFoldings(!e.EnableLineFoldings());
            } else {
                const int64_t line = in.upTo(e.LineCount());
                TRACE("ToggleLineFold(%" PRId64 ")\n", line);
                e.ToggleLineFold(line);
            }
            break;
        }
        case 11:
            if (in.byte() & 1) {
                TRACE("ReindentText()\n");
                e.ReindentText();
            } else {
                const int64_t first = in.upTo(e.LineCount());
                const int64_t last = first + in.upTo(4);
                TRACE("ReindentText(%" PRId64 ", %" PRId64 ")\n", first, last);
                e.ReindentText(first, last);
            }
            break;
        case 12: {
            // A term from the text itself, or one of the tokens.
            const uint8_t how = in.byte();
            std::string term;
            if (how & 1) {
                const int64_t at = in.upTo(length);
                term = e.Text(at, 1 + in.upTo(4));
            } else {
                term = std::string(Input::token(in.byte()));
            }
            const int64_t from = (how & 16) ? in.upTo(length) : -1;
            TRACE("Find(\"%s\", %d, %d, %d, %" PRId64 ")\n", escaped(term).c_str(), (how & 2) != 0, (how & 4) != 0,
                  (how & 8) != 0, from);
            e.Find(term, how & 2, how & 4, how & 8, from);
            break;
        }
        case 13: {
            // A paint pass, with or without the focus, scrolled now and then.
            const uint8_t how = in.byte();
            e.hasFocus = how & 1;
            if (how & 2) {
                const int64_t line = in.upTo(e.LineCount());
                TRACE("setScrollPosition(%" PRId64 ")\n", line);
                e.setScrollPosition(line);
            }
            TRACE("paint, focus %d\n", e.hasFocus);
            RecordingGraphics g(static_cast<double>(e.Width()), static_cast<double>(e.Height()));
            e.Event_Paint(g, {});
            break;
        }
        case 14: {
            // Highlighter slices: one turn, some time, or the whole run.
            const uint8_t how = in.byte();
            if (how % 3 == 0) {
                TRACE("loop.turn()\n");
                stage.loop.turn();
            } else if (how % 3 == 1) {
                TRACE("loop.advance(%d)\n", how);
                stage.loop.advance(how);
            } else {
                TRACE("loop.runUntilIdle()\n");
                stage.loop.runUntilIdle();
            }
            break;
        }
        case 15: {
            // A click, perhaps a drag, in text or gutter.
            const int64_t x = in.upTo(255) + (in.byte() & 1) * 100;
            const int64_t y = in.upTo(140);
            stage.keyboard->shift = in.byte() & 1;
            TRACE("MouseDown(%" PRId64 ", %" PRId64 ") shift %d\n", x, y, stage.keyboard->shift);
            if (e.Event_MouseDown(x, y)) {
                if (in.byte() & 1) {
                    const int64_t toX = x + in.upTo(60) - 30, toY = y + in.upTo(60) - 30;
                    TRACE("MouseDrag(%" PRId64 ", %" PRId64 ")\n", toX, toY);
                    e.Event_MouseDrag(toX, toY);
                }
                e.Event_MouseUp(x, y);
            }
            stage.keyboard->shift = false;
            break;
        }
        case 16: {
            const uint8_t which = in.byte() % 5;
            static const char* const kNames[] = {"Cut", "Copy", "Paste", "Clear", "SelectAll"};
            TRACE("Edit%s\n", kNames[which]);
            if (which == 0)
                e.EditCut_Action();
            else if (which == 1)
                e.EditCopy_Action();
            else if (which == 2)
                e.EditPaste_Action();
            else if (which == 3)
                e.EditClear_Action();
            else
                e.EditSelectAll_Action();
            break;
        }
        case 17: {
            const std::string text = in.text();
            TRACE("setSelText(\"%s\")\n", escaped(text).c_str());
            e.setSelText(text);
            break;
        }
        case 18:
            // A new undo group, as a host opens one around its own edits.
            e.CurrentEventID = (in.byte() & 1) ? EditorGlobals::NewUndoEventID() : 0;
            TRACE("CurrentEventID = %" PRId64 "\n", e.CurrentEventID);
            break;
        case 19: {
            const int64_t line = in.upTo(e.LineCount());
            TRACE("bookmark %" PRId64 "\n", line);
            if (e.LineHasBookmark(line))
                e.ClearBookmark(line);
            else
                e.AddBookmark(line);
            break;
        }
        case 20: {
            // A new text: a fresh history, or one undoable step.
            const bool recorded = in.byte() & 1;
            std::string text;
            for (int n = in.byte() % 12; n > 0; --n) text += Input::token(in.byte());
            TRACE("setText(\"%s\")%s\n", escaped(text).c_str(), recorded ? " recorded" : "");
            e.disableReset = recorded;
            e.setText(text);
            if (!recorded) saved = e.Text();
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    Input in(data, size);
    Stage stage;
    const Settings settings = Settings::from(in.byte());
    std::string loaded;
    for (int n = in.byte() % 40; n > 0; --n) loaded += Input::token(in.byte());

    TRACE("folding %d indentVisually %d keepIndented %d autoClose %d autoIndent %d lineNumbers %d tabWidth %" PRId64
          "\n",
          settings.folding, settings.indentVisually, settings.keepIndented, settings.autoClose, settings.autoIndent,
          settings.lineNumbers, settings.tabWidth);
    TRACE("setText(\"%s\")\n", escaped(loaded).c_str());
    std::shared_ptr<FuzzEditor> e = makeEditor(stage, settings);
    e->setText(loaded);
    std::string saved = e->Text();
    checkState(*e, saved);
    for (int steps = 0; !in.done() && steps < 400; ++steps) {
        step(stage, *e, in, saved);
        traceState(*e);
        checkState(*e, saved);
    }

    // The whole run to its end colours the lines as a fresh control
    // colours the same text.
    e->foldCommand = false;
    stage.loop.runUntilIdle();
    CHECK(!e->HighLighterTaskBusy());
    checkFolds(*e);
    // Once coloured, a folded line starts a block: one whose start went
    // away was unfolded.
    for (int64_t i = 0; i < e->LineCount(); ++i) {
        const TextLinePtr line = e->lines()->getLine(i);
        if (line->folded && line->visible) CHECK(line->isBlockStart(nullptr));
    }
    std::shared_ptr<FuzzEditor> fresh = makeEditor(stage, settings);
    fresh->setText(e->Text());
    stage.loop.runUntilIdle();
    CHECK(colours(*e) == colours(*fresh));
    fresh->Event_Close();

    // Undo takes everything back to the loaded text, redo forward again.
    e->CurrentEventID = 0;
    while (e->CanRedo()) {
        e->Redo();
        checkState(*e, saved);
    }
    const std::string final = e->Text();
    while (e->CanUndo()) {
        TRACE("Undo\n");
        e->Undo();
        traceState(*e);
        checkState(*e, saved);
    }
    CHECK(e->Text() == saved);
    CHECK(!e->IsDirty());
    while (e->CanRedo()) {
        TRACE("Redo\n");
        e->Redo();
        traceState(*e);
        checkState(*e, saved);
    }
    CHECK(e->Text() == final);

    e->Event_Close();
    stage.loop.runUntilIdle();
    CHECK(stage.loop.armedCount() == 0);
    return 0;
}
