// The import command: any text file of the script's folder (subfolders
// included) as a relation, read by its ending as JSON or XML paths, wiki
// fields or plain lines. Always UTF-8, never cached. Unlike the other file
// commands it accepts a "/" in the name, but like them it refuses absolute
// paths, ".." and links that lead outside the folder.
#include "LineHandler.h"
#include "ScriptFiles.h"
#include "formats/Import.h"
#include "formats/TextDecoding.h"

namespace vornic {

void LineHandler::cmdImport(Call& c) {
    const std::string name = evaluate(c, c.arg);
    if (name.empty()) {
        writeError(c, " Error : Empty filename");
        return;
    }
    if (currentpath.empty()) {
        writeError(c, " Error : File not imported (no currentpath)");
        return;
    }
    const std::optional<FolderFile> file = existingFileInFolder(c, name, false);
    if (!file) return;
    const std::string content = DecodeOwnText(ReadWholeFile(file->entry.dir(), file->entry.name, name), TextEncoding::Utf8);
    if (content.empty()) {
        writeError(c, std::string(" Error : Empty file ").append(name));
        return;
    }
    Relation r = Relation::FromText("", c.vars);
    Import(r, content, name);
    stack.push_back(std::move(r));
}

}  // namespace vornic
