// EditorGlobals: the editor-wide helpers and the editor's class-wide state:
// the internal encoding, the longest common prefix of two texts (letter
// case ignored), undo group ids, the timer factory, the last-resort hook
// for exceptions caught in callbacks, and the main thread. Everything
// class-wide has a reset for tests.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>

#include "editor/support/Color.h"
#include "editor/support/TextLineAttributes.h"

namespace vornic::editor {

class DrawablePicture;
class PictureFactory;
class Timer;

class EditorGlobals {
public:
    // The editor's internal text encoding: texts it hands out are UTF-8.
    static std::string_view InternalEncoding() { return "UTF-8"; }

    // The number of leading characters (code points) in which a and b
    // agree, each pair compared by simple case folding; at most the length
    // of the shorter text, 0 when either is empty.
    static int64_t LongestCommonPrefixIndex(std::u32string_view a, std::u32string_view b);
    // The same over UTF-8 texts (invalid bytes count as U+FFFD).
    static int64_t LongestCommonPrefixIndex(std::string_view a, std::string_view b);

    // A new undo group id: unique and rising for the life of the process
    // (until resetForTests), never 0 (0 means "no group").
    static int64_t NewUndoEventID();

    // The colour with red, green and blue each lowered by amount, not below
    // 0 (glyphs of invisible characters, placeholder borders).
    static Color DarkerColor(Color c, int amount) {
        auto down = [amount](int v) { return v - amount < 0 ? 0 : v - amount; };
        return Color::fromRGB(down(c.red()), down(c.green()), down(c.blue()));
    }
    // The colour with red, green and blue each raised by amount, not above
    // 255 (the gutter's shades, the selection of a control without focus).
    static Color LighterColor(Color c, int amount) {
        auto up = [amount](int v) { return v + amount > 255 ? 255 : v + amount; };
        return Color::fromRGB(up(c.red()), up(c.green()), up(c.blue()));
    }
    // Each of red, green and blue replaced by 255 minus its value.
    static Color InvertColor(Color c) { return Color(~c.rgb & 0xFFFFFFu); }

    // The picture drawn after a folded line's text; the host installs it
    // at start-up (none until then, and nothing is drawn).
    static const IconHandle& BlockFoldedTrailImage();
    static void setBlockFoldedTrailImage(IconHandle picture);

    // Pictures: the application installs the Qt picture factory at start-up
    // (editor/qt), tests a recording one. pictureFactory throws
    // std::logic_error when none is installed.
    static void setPictureFactory(std::shared_ptr<PictureFactory> factory);
    static PictureFactory& pictureFactory();
    static bool hasPictureFactory();

    // A marker bitmap holds its image in the left half and the image's mask
    // in the right half: the result is a new picture of the left half
    // (width W / 2, truncated), masked by the right half (from x = W / 2,
    // a real number). Null for null; the source is left as it was.
    static std::shared_ptr<DrawablePicture> loadMaskedPicture(const std::shared_ptr<DrawablePicture>& source);

    // Timers: the application installs the Qt timers at start-up; tests
    // install a ManualEventLoop. makeTimer throws std::logic_error when no
    // factory is installed.
    using TimerFactory = std::function<std::unique_ptr<Timer>()>;
    static void setTimerFactory(TimerFactory factory);
    static std::unique_ptr<Timer> makeTimer();

    // The last-resort hook: a callback that catches an exception (a timer
    // action, a queued message's delivery) hands it here; the application
    // points it at its last-resort dialog. Without a hook the exception's
    // text goes to standard error. The hook itself must not throw; if it
    // does, that exception is written to standard error and dropped.
    using LastResortHandler = std::function<void(std::exception_ptr)>;
    static void setLastResortHandler(LastResortHandler handler);
    static void handleUncaughtException(std::exception_ptr error) noexcept;

    // The thread the editor lives on: the first thread that asks, unless
    // set before. Editor code asserts it where messages arrive.
    static bool isMainThread();
    static void setMainThreadToCurrent();

    // Back to the state at start-up: no timer or picture factory, no hook,
    // undo ids from 1, main thread unknown, the message bus without
    // registry and queue, and every reset hook run (the control's
    // class-wide state registers one). The application runs it as it ends,
    // so that none of the toolkit's objects the editor keeps (pictures, the
    // queue's timer) outlives it; they are kept on the heap, so that the
    // process's end never destroys them after the toolkit's own state.
    static void resetForTests();
    // Adds a hook that resetForTests runs; hooks stay registered.
    static void addResetHook(std::function<void()> hook);
};

}  // namespace vornic::editor
