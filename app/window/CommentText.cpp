// Comment and Uncomment over the three kinds of line break.
#include "app/window/CommentText.h"

namespace vornic::app {
namespace {

// The length of the line break at i (2 for CR+LF, 1 for CR or LF), or 0.
size_t breakAt(std::string_view text, size_t i) {
    if (text[i] == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    return text[i] == '\n' ? 1 : 0;
}

}  // namespace

std::string CommentLines(std::string_view selection) {
    if (selection.empty()) return {};
    std::string out(kCommentPrefix);
    for (size_t i = 0; i < selection.size();) {
        if (size_t n = breakAt(selection, i)) {
            out.append(selection.substr(i, n));
            out.append(kCommentPrefix);
            i += n;
        } else {
            out.push_back(selection[i++]);
        }
    }
    return out;
}

std::string UncommentLines(std::string_view selection) {
    std::string out;
    out.reserve(selection.size());
    bool lineStart = true;
    for (size_t i = 0; i < selection.size();) {
        if (lineStart && selection.substr(i, kCommentPrefix.size()) == kCommentPrefix) {
            i += kCommentPrefix.size();
            lineStart = false;
            continue;
        }
        if (size_t n = breakAt(selection, i)) {
            out.append(selection.substr(i, n));
            i += n;
            lineStart = true;
        } else {
            out.push_back(selection[i++]);
            lineStart = false;
        }
    }
    return out;
}

}  // namespace vornic::app
