// The error icon (see ErrorIcon.h). A missing resource gives an empty
// picture rather than a failure: the gutter then shows nothing for it.
#include "ErrorIcon.h"

#include <QBitmap>
#include <QImage>

#include "editor/qt/QtPicture.h"

static void initRunResources() { Q_INIT_RESOURCE(run); }

namespace vornic::app {

const QPixmap& rowiconmask() {
    static const QPixmap mask = [] {
        initRunResources();
        return QPixmap(QStringLiteral(":/rowiconmask.bmp"));
    }();
    return mask;
}

const editor::IconHandle& rowicondata() {
    static const editor::IconHandle icon = [] {
        initRunResources();
        QPixmap picture(QStringLiteral(":/rowicondata.bmp"));
        const QPixmap& mask = rowiconmask();
        if (!picture.isNull() && mask.size() == picture.size()) {
            // A BMP has no alpha: the mask's white pixels become clear.
            const QImage maskImage = mask.toImage().convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
            picture.setMask(QBitmap::fromImage(maskImage, Qt::ThresholdDither));
        }
        return editor::makeIcon(std::move(picture));
    }();
    return icon;
}

}  // namespace vornic::app
