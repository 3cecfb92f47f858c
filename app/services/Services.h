// The application's seams to what a test cannot press or hear: dialogs,
// the alert sound and the note player. The program uses the Qt versions
// (QtServices.cpp); tests hand App recording fakes.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "app/documents/DocumentSeams.h"
#include "app/services/MelodyPlayer.h"

class QWidget;

namespace vornic::app {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The last-resort dialog "Oops??" for an error's message and the frames
    // of where it was raised (LastResortDialog), application-modal; true
    // when "Quit" was pressed, false for "Continue".
    virtual bool lastResort(const QString& message, const QStringList& callStack) = 0;
    // The shared SaveChanges sheet shown on window; its ButtonPressed.
    virtual QString saveChanges(QWidget* window) = 0;
    // Closes the shared sheet (a fresh one is made at the next question).
    virtual void closeSaveChanges() = 0;
    // The save dialog with one file type (its name and extension without
    // the dot) and a suggested name (a path: that folder too); the chosen
    // path, or nothing when cancelled. It does not ask whether to replace
    // a file that is there: the caller first checks whether it may write
    // the file at all, then asks replaceFile.
    virtual std::optional<QString> saveFile(QWidget* window, const QString& typeName, const QString& extension,
                                            const QString& suggestedName) = 0;
    // The save dialog's question before the file at path is replaced:
    // "NAME already exists.\nDo you want to replace it?", Yes or No (the
    // default); true for Yes.
    virtual bool replaceFile(QWidget* window, const QString& path) = 0;
    // Tells the user why something failed (a save that did not happen).
    virtual void failure(QWidget* window, const QString& text) = 0;
};

// What the last-resort dialog tells (LastResortDialog.cpp): the message,
// two line endings, "Please send this information to the developer.", a
// line ending, and the call stack's entries joined by line endings (LF).
QString LastResortExplanation(const QString& message, const QStringList& callStack);

// The system alert sound, a plain beep apart from the melodies.
class AlertSound {
public:
    virtual ~AlertSound() = default;
    virtual void beep() = 0;
};

struct Services {
    std::unique_ptr<Dialogs> dialogs;
    // The open dialog (and the printing dialogs) of script documents.
    std::unique_ptr<DocumentDialogs> documentDialogs;
    std::unique_ptr<AlertSound> alert;
    // The system's web browser.
    std::unique_ptr<UrlOpener> urlOpener;
    // Makes the note player on the melody thread (null: silent).
    MelodyPlayer::PlayerFactory notePlayer;
    // Replaces the melody pauses when set (tests); not owned.
    Sleeper* melodySleeper = nullptr;

    // The real dialogs, beep and FluidSynth.
    static Services real();
};

}  // namespace vornic::app
