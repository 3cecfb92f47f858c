// RecordingPicture: the test version of DrawablePicture. Its graphics and
// its mask's graphics are RecordingGraphics of the picture's size, so a test
// reads what was drawn into a picture. RecordingPictureFactory makes them
// and serves resource bitmaps from a table of names and sizes that the test
// fills (a name not in the table cannot be loaded).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/paint/DrawablePicture.h"
#include "editor/paint/RecordingGraphics.h"

namespace vornic::editor {

class RecordingPicture final : public DrawablePicture {
public:
    // name: the resource file it was loaded from, empty for a new picture.
    RecordingPicture(int64_t width, int64_t height, std::string name = {});

    int64_t Width() const override { return mWidth; }
    int64_t Height() const override { return mHeight; }
    Graphics& graphics() override { return mGraphics; }
    DrawablePicture& Mask() override;
    bool HasMask() const override { return mMask != nullptr; }

    RecordingGraphics& recording() { return mGraphics; }
    // The mask, or null while none was made.
    RecordingPicture* maskPicture() const { return mMask.get(); }
    const std::string& name() const { return mName; }

private:
    int64_t mWidth, mHeight;
    std::string mName;
    RecordingGraphics mGraphics;
    std::unique_ptr<RecordingPicture> mMask;
};

class RecordingPictureFactory final : public PictureFactory {
public:
    DrawablePicturePtr NewPicture(int64_t width, int64_t height) override;
    DrawablePicturePtr ResourcePicture(std::string_view fileName) override;

    // The resource bitmaps that can be loaded, by file name, with their size.
    struct Size {
        int64_t width, height;
    };
    std::map<std::string, Size, std::less<>> resources;
    // Makes the editor's five marker bitmaps loadable, each 22 by 11, so
    // the masked markers made from them are 11 by 11.
    void addMarkerBitmaps();
    // Every file name asked for, in order (a missing one is asked again).
    std::vector<std::string> requests;
    // How many pictures NewPicture made.
    int64_t made = 0;
};

}  // namespace vornic::editor
