// Definitions and nested runs: program blocks with their parameters, the
// run command that runs a program on the same interpreter, function blocks
// compiled into user functions, and include, which runs a script file of
// the script's folder. Nesting of run and include is bounded.
#include "LineHandler.h"
#include "ScriptFiles.h"
#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "base/Utf8.h"
#include "expression/ScriptLine.h"
#include "expression/XPCompiledFunction.h"
#include "formats/TextDecoding.h"

namespace vornic {

namespace {

// Puts the newlines between the lines only: "a" and "b" give "a\nb" with none at the end, and an
// empty block gives an empty string.
std::string joinLines(const std::vector<std::string>& block) {
    std::string text;
    for (size_t i = 0; i < block.size(); ++i) {
        if (i > 0) text.push_back('\n');
        text += block[i];
    }
    return text;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// Expects c.index on the opening line and steps before it reads, so on success c.index rests on
// the closing line. Lines are appended trimmed behind whatever block already holds, which lets
// cmdProgram put its parameter lines first. There is no nesting count: the first line equal to
// endLine closes the block. On false, the lines up to c.last have been consumed.
bool LineHandler::collectBlock(Call& c, std::string_view endLine, bool withEnd,
                               std::vector<std::string>& block) {
    while (c.index < c.last) {
        ++c.index;
        const std::string_view line = CaseMapping::trim(c.lines[static_cast<size_t>(c.index)]);
        yieldPoint();
        if (line == endLine) {
            if (withEnd) block.emplace_back(line);
            return true;
        }
        block.emplace_back(line);
    }
    return false;
}

// Turns the parameter list into script lines ahead of the body: "p(a, b)" stores under "p" a text
// that begins "parameter a", "parameter b". When the program runs, cmdParameter binds one argument
// for each such line.
void LineHandler::cmdProgram(Call& c) {
    std::vector<std::string> block;
    const std::string_view rest = c.arg;
    const size_t paren = rest.find('(');
    if (paren == std::string_view::npos) writeError(c, " Error: Missing paranthesis");
    const std::string name(CaseMapping::trim(rest.substr(0, paren)));
    std::string part = "(";
    if (paren != std::string_view::npos) part += CaseMapping::trim(rest.substr(paren + 1));
    if (!endsWith(part, ")")) writeError(c, " Error: Missing paranthesis");
    // The size test covers a part that is just "(", where size() - 2 would wrap around. "()" gives
    // an empty list and so no parameter lines.
    const std::string_view list =
        part.size() >= 2 ? std::string_view(part).substr(1, part.size() - 2) : std::string_view{};
    if (!list.empty()) {
        size_t start = 0;
        while (true) {
            const size_t comma = list.find(',', start);
            const std::string_view piece =
                list.substr(start, comma == std::string_view::npos ? comma : comma - start);
            block.push_back("parameter " + std::string(CaseMapping::trim(piece)));
            yieldPoint();
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    }
    // A program without a name could never be run as one: running it would
    // look like a fresh top-level run. Its block is passed over.
    if (name.empty()) {
        writeError(c, " Error : Missing program name");
        std::vector<std::string> ignored;
        collectBlock(c, "end program", false, ignored);
        return;
    }
    if (offsets.contains(name)) writeError(c, " Warning : Symbol overwritten");
    // Has to be taken before collectBlock moves c.index on to the end of the block.
    offsets.set(name, c.index + 1);
    if (!collectBlock(c, "end program", false, block)) {
        writeError(c, " Error : Program missing end");
        return;
    }
    programs.set(name, joinLines(block));
}

// Arguments are matched by order: each call consumes the front one. It is evaluated in c.vars,
// where the result is also stored, so a later argument sees the parameters set before it. The pop
// comes last because the compiled text is a view into that front entry.
void LineHandler::cmdParameter(Call& c) {
    if (c.params.empty()) {
        writeError(c, " Error : Parameter stack empty");
        return;
    }
    // The argument is no text of the line: compiled afresh each time.
    XPEvaluator xp(functions.get());
    xp.compile(CaseMapping::trim(c.params.front()));
    std::string value = xp.Evaluate(c.vars.get(), nullptr);
    c.vars->set(CaseMapping::trim(c.arg), std::move(value));
    c.params.pop_front();
}

void LineHandler::cmdRun(Call& c) {
    // Blanks left by a cut comment do not count.
    const std::string_view rest = ScriptLine::withoutTrailingBlanks(c.arg);
    const size_t paren = rest.find('(');
    if (paren == std::string_view::npos) {
        writeError(c, " Error : Missing arguments");
        return;
    }
    // The name ends at the first parenthesis and the arguments at the last character, so "p(f(1),
    // 2)" gives the name "p" and the arguments "f(1), 2".
    const std::string name(CaseMapping::trim(rest.substr(0, paren)));
    const std::string_view part = rest.substr(paren);
    if (!endsWith(part, ")")) {
        writeError(c, " Error : Missing paranthesis");
        return;
    }
    const std::string_view args = part.size() >= 2 ? part.substr(1, part.size() - 2) : std::string_view{};
    const std::string* program = programs.find(name);
    if (program == nullptr) {
        writeError(c, " Error : Program not defined " + name);
        return;
    }
    if (!enterNested(c)) return;
    // The program gets its own dictionary, filled from the caller's, so that what it sets does not
    // change c.vars.
    auto copy = std::make_shared<TextDict>();
    for (const auto& [key, value] : *c.vars) {
        copy->set(key, value);
        yieldPoint();
    }
    // The program text is copied: the program may redefine itself.
    runCall(*program, name, args, std::move(copy), true);
}

// Unlike a program, a function keeps its header and its "end function" line in the text handed to
// XPCompiledFunction. The offset is therefore the header's own index, read before collectBlock
// advances it. The function is registered only once its end was found.
void LineHandler::cmdFunction(Call& c) {
    std::vector<std::string> block;
    const std::string_view header = CaseMapping::trim(c.line);
    block.emplace_back(header);
    const size_t paren = header.find('(');
    if (paren == std::string_view::npos) writeError(c, " Error : Missing paranthesis");
    const std::string_view before = CaseMapping::trim(header.substr(0, paren));
    // Nine characters are "function" and its blank: "function add(a, b)" leaves "add". A header
    // with nothing after the keyword gives an empty name.
    const size_t skip = utf8::offsetOf(before, 9);
    const std::string name(CaseMapping::trim(skip < before.size() ? before.substr(skip) : std::string_view{}));
    if (offsets.contains(name)) writeError(c, " Warning : Symbol overwritten");
    const int64_t offset = c.index;
    offsets.set(name, offset);
    if (!collectBlock(c, "end function", true, block)) {
        writeError(c, " Error : Function missing end");
        return;
    }
    auto fn = std::make_shared<XPCompiledFunction>(name, joinLines(block), offset, false, functions.get());
    functions->set(name, std::move(fn));
    functionsChanged();
}

void LineHandler::cmdInclude(Call& c) {
    std::string name = evaluate(c, c.arg);
    // A blank cannot pass the ".vnx" test below, so an empty name ends in the invalid filename
    // error.
    if (name.empty()) name = ' ';
    std::string stem = name;
    // Only the first ".vnx" is cut for the name check, while the ending is tested on the full
    // name: "a.vnx" is checked as "a", and "a.vnx.txt" is refused.
    if (const size_t ext = stem.find(".vnx"); ext != std::string::npos) stem.erase(ext, 4);
    if (!ValidFileName(stem) || !(name.size() >= 4 && name.compare(name.size() - 4, 4, ".vnx") == 0)) {
        writeError(c, " Error : Invalid filename " + name);
        return;
    }
    if (currentpath.empty()) {
        writeError(c, " Error : Empty file " + name);
        return;
    }
    const std::optional<FolderFile> file = existingFileInFolder(c, name, true);
    if (!file) return;
    // An empty script is no error here: it returns before anything is read or a nesting level is
    // entered.
    if (file->state.size == 0) return;
    std::string text = DecodeOwnText(ReadWholeFile(file->entry.dir(), file->entry.name, name), TextEncoding::Utf8);
    if (!enterNested(c)) return;
    // Stored negated, unlike the offsets of programs and functions: an include at index 12 records
    // -12. The run below gets no arguments and a null dictionary, where cmdRun passes a copy of
    // the variables.
    offsets.set(name, -c.index);
    runCall(std::move(text), name, {}, nullptr, true);
}

}  // namespace vornic
