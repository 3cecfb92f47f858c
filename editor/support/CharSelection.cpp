// The overlap code of two highlighted ranges.
#include "editor/support/CharSelection.h"

namespace vornic::editor {

int64_t CharSelection::OverlapsSelection(const CharSelection& o) const {
    const CharSelection& s = *this;
    if (s.Offset() == o.Offset() && s.Length() == o.Length()) return 7;
    const bool oHasStart = o.InRange(s.Offset());
    // The end is exclusive, so ranges that end together fail this test: S [3,8[ in O [0,8[ needs
    // the separate comparison for 3.
    const bool oHasEnd = o.InRange(s.EndOffset());
    if (oHasStart && s.EndOffset() == o.EndOffset()) return 3;
    if (s.Offset() == o.Offset() && oHasEnd) return 6;
    const bool sHasOStart = s.InRange(o.Offset());
    const bool sHasOEnd = s.InRange(o.EndOffset());
    if (sHasOStart && !sHasOEnd) return 1;
    // Must come before the test for 5: S [3,8[ and O [3,5[ satisfy both and count as 4.
    if (oHasStart && !oHasEnd) return 4;
    if (oHasStart && oHasEnd) return 2;
    if (sHasOStart && sHasOEnd) return 5;
    return 0;
}

}  // namespace vornic::editor
