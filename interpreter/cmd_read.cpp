// The read command: a relation from a CSV, tab-separated or JSON file of the
// script's folder, decoded from one of four encodings, or a copy of an
// in-memory relation that write stored under a name without a dot. Files
// read go into the host's read cache, keyed by the file's full path, its
// version (nanosecond time, size, inode) and the encoding, so a changed file
// is never served from the cache, not even within one second.
#include "LineHandler.h"
#include "ScriptFiles.h"
#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "base/Utf8.h"
#include "expression/ScriptLine.h"
#include "formats/CsvReader.h"
#include "formats/RelationText.h"
#include "formats/TextDecoding.h"

namespace vornic {

namespace {

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

std::string LineHandler::withoutFirst(std::string name, std::initializer_list<std::string_view> endings) {
    for (const std::string_view ending : endings) {
        if (const size_t at = name.find(ending); at != std::string::npos) name.erase(at, ending.size());
    }
    return name;
}

void LineHandler::forgetCachedFile(const std::string& path, std::string_view keep) {
    if (!readcache) return;
    // Prefix by path, as the cache always did: a.csv also drops a.csv.csv.
    std::vector<std::string> stale;
    for (const auto& [key, relation] : *readcache) {
        if (key.compare(0, path.size(), path) == 0 && (keep.empty() || key.compare(0, keep.size(), keep) != 0)) {
            stale.push_back(key);
        }
        yieldPoint();
    }
    for (const std::string& key : stale) readcache->erase(key);
}

void LineHandler::cmdRead(Call& c) {
    // The "encoding" form: "encoding", one more character, then the word
    // and, after its blank, the expression.
    std::string_view arg = c.arg;
    std::string word = "utf8";
    const std::string_view trimmed = CaseMapping::trim(arg);
    if (utf8::length(trimmed) > 7 && trimmed.substr(0, 8) == "encoding") {
        const std::string_view after = trimmed.substr(std::min(trimmed.size(), utf8::offsetOf(trimmed, 9)));
        const std::string_view rest = CaseMapping::trim(after);
        const ScriptLine::FirstWord split = ScriptLine::splitFirstWord(rest);
        word = std::string(split.word);
        if (!split.hasBlank) {
            // Also "encoding" alone, which has no word either.
            writeError(c, " Error : Missing filename");
            arg = {};
        } else {
            arg = split.rest;
        }
    }

    std::string name = evaluate(c, arg);
    if (name.empty()) name.push_back(' ');
    if (!ValidFileName(withoutFirst(name, {".csv", ".txt", ".json"}))) {
        writeError(c, std::string(" Error : Invalid filename ").append(name));
        return;
    }
    if (name.find('.') == std::string::npos) {
        if (const Relation* stored = globalrelations.find(name)) {
            stack.push_back(stored->Clone());
        } else {
            writeError(c, std::string(" Error : Relation does not exist ").append(name));
            stack.push_back(Relation::FromText("", c.vars));
        }
        return;
    }
    if (currentpath.empty()) {
        writeError(c, " Error : File not read (no currentpath)");
        return;
    }
    // Inside a transaction a file written before is read back from its
    // temporary file.
    if (const std::string* temp = transactiondict.find(name)) name = *temp;
    const std::optional<FolderFile> file = existingFileInFolder(c, name, false);
    if (!file) return;
    const std::string& path = file->entry.path;

    // Words that name no encoding read UTF-8 and share its entry.
    const TextEncoding encoding = EncodingForWord(word);
    const std::string version = path + "|" + file->state.version() + "|";
    const std::string key = version + std::to_string(static_cast<int>(encoding));
    if (readcache) {
        if (const Relation* cached = readcache->find(key)) {
            Relation copy = cached->Clone();
            copy.globals = c.vars;
            stack.push_back(std::move(copy));
            return;
        }
        // Entries of older versions go; other encodings of this version stay.
        forgetCachedFile(path, version);
    }
    if (file->state.size == 0) {
        writeError(c, std::string(" Error : Empty file ").append(name));
        return;
    }
    enum class Kind { Csv, Tab, Json } kind;
    if (endsWith(name, ".csv")) {
        kind = Kind::Csv;
    } else if (endsWith(name, ".txt")) {
        kind = Kind::Tab;
    } else if (endsWith(name, ".json")) {
        kind = Kind::Json;
    } else {
        writeError(c, std::string(" Error : Invalid filename ").append(name));
        return;
    }

    // A CSV file is parsed as it is read, in chunks; the other kinds are
    // read whole.
    std::unique_ptr<ByteSource> bytes;
    std::string text;
    if (kind == Kind::Csv) {
        bytes = OpenFileBytes(file->entry.dir(), file->entry.name, name);
    } else {
        text = DecodeOwnText(ReadWholeFile(file->entry.dir(), file->entry.name, name), encoding);
    }
    Relation r = Relation::FromText("", c.vars);
    switch (kind) {
        case Kind::Csv: {
            if (mythread != nullptr) mythread->Progress(c.index);
            r.Notifier = selfNotifier();
            struct Reset {
                Relation& r;
                ~Reset() { r.Notifier.reset(); }
            } reset{r};
            ReadCSV(r, *bytes, encoding, false);
            break;
        }
        case Kind::Tab:
            AssignTab(r, text);
            break;
        case Kind::Json:
            AssignJSON(r, text);
            break;
    }
    text = {};
    bytes.reset();
    if (readcache) readcache->set(key, r.Clone());
    stack.push_back(std::move(r));
}

}  // namespace vornic
