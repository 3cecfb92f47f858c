// The editor-wide helpers and class-wide state. All of it is used on the
// main thread only, so nothing here takes a lock.
#include "editor/support/EditorGlobals.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/CaseMapping.h"
#include "base/Utf8.h"
#include "editor/paint/DrawablePicture.h"
#include "editor/support/MessageCenter.h"
#include "editor/support/Timer.h"

namespace vornic::editor {

namespace {

int64_t gLastUndoEventID = 0;
EditorGlobals::TimerFactory gTimerFactory;
EditorGlobals::LastResortHandler gLastResort;
std::optional<std::thread::id> gMainThread;
// Pictures are the toolkit's: kept on the heap, so that the process's end
// never destroys them after the toolkit's own state (the toolkit ends the
// process with exit() when its display goes); the application's end
// releases them, through resetForTests.
IconHandle& gTrailImage = *new IconHandle();
std::shared_ptr<PictureFactory>& gPictureFactory = *new std::shared_ptr<PictureFactory>();

// Built at the first call, so a hook registered during another file's static initialisation finds
// the list ready.
std::vector<std::function<void()>>& resetHooks() {
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

// An exception_ptr does not show what it holds; rethrowing lets the catch clauses pick out a
// std::exception, which has a text to print.
void describeToStandardError(const std::exception_ptr& error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::cerr << "vornic editor: uncaught exception in a callback: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "vornic editor: uncaught exception in a callback\n";
    }
}

}  // namespace

int64_t EditorGlobals::LongestCommonPrefixIndex(std::u32string_view a, std::u32string_view b) {
    const size_t n = std::min(a.size(), b.size());
    // Ends as the index of the first differing pair, which is also the count of matching ones:
    // "Abc" and "abD" give 2.
    size_t i = 0;
    while (i < n && (a[i] == b[i] || CaseMapping::fold(a[i]) == CaseMapping::fold(b[i]))) ++i;
    return static_cast<int64_t>(i);
}

int64_t EditorGlobals::LongestCommonPrefixIndex(std::string_view a, std::string_view b) {
    // Two positions, because characters that fold alike can differ in byte length: the long s
    // (U+017F) takes two bytes, the plain s one. For the same reason the result counts characters,
    // not bytes.
    size_t pa = 0, pb = 0;
    int64_t count = 0;
    while (pa < a.size() && pb < b.size()) {
        const char32_t ca = utf8::decode(a, pa);
        const char32_t cb = utf8::decode(b, pb);
        if (ca != cb && CaseMapping::fold(ca) != CaseMapping::fold(cb)) break;
        ++count;
    }
    return count;
}

// Hands out the global handle itself, so a reference kept by a caller shows whatever picture is
// installed later.
const IconHandle& EditorGlobals::BlockFoldedTrailImage() { return gTrailImage; }

void EditorGlobals::setBlockFoldedTrailImage(IconHandle picture) { gTrailImage = std::move(picture); }

void EditorGlobals::setPictureFactory(std::shared_ptr<PictureFactory> factory) {
    gPictureFactory = std::move(factory);
}

PictureFactory& EditorGlobals::pictureFactory() {
    if (!gPictureFactory) throw std::logic_error("EditorGlobals: no picture factory installed");
    // The reference is good only while this factory stays installed; replacing or resetting it may
    // destroy the object, so callers should not keep it.
    return *gPictureFactory;
}

bool EditorGlobals::hasPictureFactory() { return gPictureFactory != nullptr; }

std::shared_ptr<DrawablePicture> EditorGlobals::loadMaskedPicture(const std::shared_ptr<DrawablePicture>& source) {
    // Tested before the factory is asked for, so null gives null even when no factory is
    // installed.
    if (!source) return nullptr;
    const double w = static_cast<double>(source->Width());
    const double h = static_cast<double>(source->Height());
    // The halves are computed as doubles and only the width is truncated: a source 33 wide gives a
    // picture 16 wide, while its mask is drawn from x = 16.5.
    auto picture = pictureFactory().NewPicture(static_cast<int64_t>(w / 2), static_cast<int64_t>(h));
    // Only the left half falls inside the new picture.
    picture->graphics().DrawPicture(*source, 0, 0);
    // The right half, from its real start, lands at the mask's origin.
    picture->Mask().graphics().DrawPicture(*source, -(w / 2), 0);
    return picture;
}

// Raised before it is returned, so the first id is 1 and 0 stays free.
int64_t EditorGlobals::NewUndoEventID() { return ++gLastUndoEventID; }

void EditorGlobals::setTimerFactory(TimerFactory factory) { gTimerFactory = std::move(factory); }

std::unique_ptr<Timer> EditorGlobals::makeTimer() {
    if (!gTimerFactory) throw std::logic_error("EditorGlobals: no timer factory installed");
    return gTimerFactory();
}

void EditorGlobals::setLastResortHandler(LastResortHandler handler) { gLastResort = std::move(handler); }

void EditorGlobals::handleUncaughtException(std::exception_ptr error) noexcept {
    if (!gLastResort) {
        describeToStandardError(error);
        return;
    }
    try {
        gLastResort(error);
    } catch (...) {
        // An exception leaving this noexcept function would end the process, so the handler's own
        // failure stops here.
        describeToStandardError(std::current_exception());
    }
}

bool EditorGlobals::isMainThread() {
    // The question itself can set the answer: a first call from a worker thread would make that
    // thread the main one, unless setMainThreadToCurrent ran earlier.
    if (!gMainThread) gMainThread = std::this_thread::get_id();
    return *gMainThread == std::this_thread::get_id();
}

void EditorGlobals::setMainThreadToCurrent() { gMainThread = std::this_thread::get_id(); }

void EditorGlobals::resetForTests() {
    gLastUndoEventID = 0;
    gTimerFactory = nullptr;
    gLastResort = nullptr;
    gMainThread.reset();
    // Empties the two heap-held handles without deleting them, so the setters can fill them again.
    gTrailImage.reset();
    gPictureFactory.reset();
    MessageCenter::resetForTests();
    // Runs last and in order of registration, so a hook finds the state above already cleared and
    // cannot make a timer. A hook must not add another one, since growing the vector would
    // invalidate this loop.
    for (const auto& hook : resetHooks()) hook();
}

// Duplicates are not detected: a hook added twice runs twice at each reset.
void EditorGlobals::addResetHook(std::function<void()> hook) { resetHooks().push_back(std::move(hook)); }

}  // namespace vornic::editor
