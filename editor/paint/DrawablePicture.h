// DrawablePicture: an off-screen picture that the editor draws into through
// its own Graphics, with an optional grey mask of the same size (grey level
// v makes the pixel (255 - v)/255 opaque: black shows it, white hides it).
// PictureFactory makes them, blank or from a bitmap among the application's
// resources. The Qt versions are in editor/qt (QtPicture); the recording
// fakes (RecordingPicture) draw into RecordingGraphics.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "editor/paint/Graphics.h"
#include "editor/support/TextLineAttributes.h"

namespace vornic::editor {

class DrawablePicture : public Picture {
public:
    virtual int64_t Width() const = 0;
    virtual int64_t Height() const = 0;
    // The picture's drawing surface; the same object at every call.
    virtual Graphics& graphics() = 0;
    // The mask, made on first use: a picture of the same size whose grey
    // levels set the opacity (a new mask is black, so nothing changes).
    virtual DrawablePicture& Mask() = 0;
    virtual bool HasMask() const = 0;
};

using DrawablePicturePtr = std::shared_ptr<DrawablePicture>;

class PictureFactory {
public:
    virtual ~PictureFactory() = default;
    // A new picture of that size (at least 1 by 1), 32 bits a pixel, white.
    virtual DrawablePicturePtr NewPicture(int64_t width, int64_t height) = 0;
    // The bitmap of that file name among the application's resources;
    // null when there is none or it cannot be read.
    virtual DrawablePicturePtr ResourcePicture(std::string_view fileName) = 0;
};

}  // namespace vornic::editor
