/*
 * Builds in-memory pictures whose drawing is logged, and a factory that logs its own use, so a
 * test can check what was drawn and which pictures were asked for.
 */
#include "editor/paint/RecordingPicture.h"

#include <algorithm>

namespace vornic::editor {

// Sizes below 1 become 1: (0, -5) gives 1 by 1. mGraphics reads mWidth and mHeight, so they must
// stay declared before it.
RecordingPicture::RecordingPicture(int64_t width, int64_t height, std::string name)
    : mWidth(std::max<int64_t>(1, width)),
      mHeight(std::max<int64_t>(1, height)),
      mName(std::move(name)),
      mGraphics(static_cast<double>(mWidth), static_cast<double>(mHeight)) {}

DrawablePicture& RecordingPicture::Mask() {
    if (!mMask) mMask = std::make_unique<RecordingPicture>(mWidth, mHeight);
    return *mMask;
}

DrawablePicturePtr RecordingPictureFactory::NewPicture(int64_t width, int64_t height) {
    ++made;
    return std::make_shared<RecordingPicture>(width, height);
}

DrawablePicturePtr RecordingPictureFactory::ResourcePicture(std::string_view fileName) {
    // Logged before the lookup, so names that fail are in the list too.
    requests.emplace_back(fileName);
    auto it = resources.find(fileName);
    if (it == resources.end()) return nullptr;
    return std::make_shared<RecordingPicture>(it->second.width, it->second.height, std::string(fileName));
}

void RecordingPictureFactory::addMarkerBitmaps() {
    for (const char* name : {"bookmarksimg.bmp", "blockStartMarker.bmp", "blockEndMarker.bmp", "blockFoldedMarker.bmp",
                             "blockFoldedTrailMarker.bmp"})
        resources[name] = {22, 11};
}

}  // namespace vornic::editor
