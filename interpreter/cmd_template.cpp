// The template command: the top relation laid out through a template file
// of the script's folder, the expansion appended to the output as it is.
// The relation stays on the stack whatever happens: it is read in place,
// never taken off, so a bad file name or a failing expression cannot lose it.
#include "LineHandler.h"
#include "ScriptFiles.h"
#include "formats/Template.h"
#include "formats/TextDecoding.h"

namespace vornic {

void LineHandler::cmdTemplate(Call& c) {
    if (!needRelations(c, 1)) return;
    std::string name = evaluate(c, c.arg);
    if (name.empty()) name.push_back(' ');
    if (!ValidFileName(withoutFirst(name, {".txt"}))) {
        writeError(c, std::string(" Error : Invalid filename ").append(name));
        return;
    }
    if (currentpath.empty()) {
        writeError(c, std::string(" Error : Empty file ").append(name));
        return;
    }
    const std::optional<FolderFile> file = existingFileInFolder(c, name, true);
    if (!file) return;
    if (file->state.size == 0) return;
    // Templates are UTF-8, like scripts and what write produces.
    const std::string text = DecodeOwnText(ReadWholeFile(file->entry.dir(), file->entry.name, name), TextEncoding::Utf8);
    Result += ToTemplate(stack.back(), text);
}

}  // namespace vornic
