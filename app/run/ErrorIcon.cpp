// The error icon (see ErrorIcon.h). A missing resource gives an empty
// picture rather than a failure: the gutter then shows nothing for it.
#include "ErrorIcon.h"

#include <QBitmap>
#include <QImage>
#include <optional>
#include <utility>

#include "editor/qt/QtPicture.h"
#include "editor/support/EditorGlobals.h"

static void initRunResources() { Q_INIT_RESOURCE(run); }

namespace vornic::app {

namespace {

// The two pictures, each made on first use. On the heap, released with the
// editor's other pictures at the application's end (the editor's reset,
// which the application runs as it ends): the process's end never destroys
// them, since the toolkit may end the process with exit() (its display
// gone) after its own state is torn down.
struct ErrorIconPictures {
    std::optional<QPixmap> mask;
    std::optional<editor::IconHandle> icon;
};

ErrorIconPictures*& errorIconPictures() {
    static ErrorIconPictures* kept = nullptr;
    return kept;
}

ErrorIconPictures& keptErrorIconPictures() {
    static const bool released = [] {
        editor::EditorGlobals::addResetHook([] { delete std::exchange(errorIconPictures(), nullptr); });
        return true;
    }();
    (void)released;
    if (!errorIconPictures()) errorIconPictures() = new ErrorIconPictures();
    return *errorIconPictures();
}

}  // namespace

const QPixmap& rowiconmask() {
    std::optional<QPixmap>& mask = keptErrorIconPictures().mask;
    if (!mask) {
        initRunResources();
        mask.emplace(QStringLiteral(":/rowiconmask.bmp"));
    }
    return *mask;
}

const editor::IconHandle& rowicondata() {
    std::optional<editor::IconHandle>& icon = keptErrorIconPictures().icon;
    if (!icon) {
        initRunResources();
        QPixmap picture(QStringLiteral(":/rowicondata.bmp"));
        const QPixmap& mask = rowiconmask();
        if (!picture.isNull() && mask.size() == picture.size()) {
            // A BMP has no alpha: the mask's white pixels become clear.
            const QImage maskImage = mask.toImage().convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
            picture.setMask(QBitmap::fromImage(maskImage, Qt::ThresholdDither));
        }
        icon.emplace(editor::makeIcon(std::move(picture)));
    }
    return *icon;
}

}  // namespace vornic::app
