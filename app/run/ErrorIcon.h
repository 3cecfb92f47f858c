// The error icon of the gutter: "rowicondata.bmp" with "rowiconmask.bmp" as
// its mask, both from the application's resources, made on first use and
// shared by every window for the application's life (released with the
// editor's pictures as it ends). Needs the QApplication.
#pragma once

#include <QPixmap>

#include "editor/support/TextLineAttributes.h"

namespace vornic::app {

// The error icon, one handle for every window and every call.
const editor::IconHandle& rowicondata();
// The mask picture: black where the icon shows, white where it is clear.
const QPixmap& rowiconmask();

}  // namespace vornic::app
