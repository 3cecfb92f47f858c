// The result page frame (see ResultPage.h).
#include "ResultPage.h"

#include "wikitext/WikitextModule.h"

namespace vornic::app {

static_assert(kResultPageHead.size() == 67, "the head line is 67 characters");
// 268 characters, the no-break space two bytes in UTF-8.
static_assert(kResultPageStyle.size() == 268 + 1, "the style block is 268 characters");

std::string BuildResultPage(std::string_view wikisource) {
    // Converted first because the reservation below needs the fragment's size; a RunStopped thrown
    // in here leaves before any page is begun.
    std::string fragment = WikitextModule::Wiki2HTML(wikisource, true);
    std::string page;
    // The spare 32 bytes cover the two one-byte line ends and the 14-byte closing tags, 16 in all.
    page.reserve(kResultPageHead.size() + kResultPageStyle.size() + fragment.size() + 32);
    page.append(kResultPageHead).append(kPageLineEnd).append(kResultPageStyle);
    page.append(fragment).append(kPageLineEnd).append("</body></html>");
    return page;
}

std::string StoppedPage(std::string_view result) {
    std::string page;
    page.reserve(result.size() + kStoppedTail.size());
    // No head line or style block is added here; an empty result gives the tail alone.
    page.append(result).append(kStoppedTail);
    return page;
}

}  // namespace vornic::app
