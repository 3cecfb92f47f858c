// TextSegment: cloning and splitting.
#include "editor/lines/TextSegment.h"

namespace vornic::editor {

std::unique_ptr<TextSegment> TextSegment::Clone() const {
    return std::make_unique<TextSegment>(*this);
}

std::unique_ptr<TextSegment> TextSegment::SplitAtLength(int64_t length) {
    std::unique_ptr<TextSegment> rest = Clone();
    rest->setOffset(rest->Offset() + length);
    rest->setLength(Length() - length);
    rest->Width = -1;
    setLength(length);
    Width = -1;
    return rest;
}

}  // namespace vornic::editor
