// The table pass: markers at the very start of a line, compared exactly,
// drive a three-state machine; tables never nest and nothing is closed at
// the end of the text.
#include "TablePass.h"

#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "base/Utf8.h"

namespace vornic::wikitext {
namespace {

enum class Marker { TableOpen, TableClose, RowOpen, HeaderCells, DataCells, None };

// The first two characters of the line, padded with blanks: a lone "|"
// reads as "| ". Every marker is ASCII, so comparing bytes is exact.
Marker markerOf(std::string_view line) {
    const char a = line.size() > 0 ? line[0] : ' ';
    const char b = line.size() > 1 ? line[1] : ' ';
    if (a == '{' && b == '|') return Marker::TableOpen;
    if (a == '|' && b == '}') return Marker::TableClose;
    if (a == '|' && b == '-') return Marker::RowOpen;
    if (a == '!' && b == ' ') return Marker::HeaderCells;
    if (a == '|' && b == ' ') return Marker::DataCells;
    return Marker::None;
}

}  // namespace

void TablePass::emit(std::string_view text) {
    scratch_.assign(text);
    sink_(scratch_);
}

// "<table " or "<tr ", the attribute text and ">". The attribute text is the
// line with two blanks appended from its fourth character on: the third
// character is skipped whatever it is, so "{|x" loses its "x".
void TablePass::emitOpening(std::string_view tag, std::string_view line) {
    std::string padded(line);
    padded += "  ";
    size_t third = 2;  // both marker characters are ASCII
    utf8::decode(padded, third);
    std::string out;
    out.reserve(tag.size() + padded.size() + 2);
    out += tag;
    out.append(padded, third);
    out += '>';
    emit(out);
}

// One intermediate line per cell. The cell texts are the line with two blanks
// appended from its third character on, split at every " !! " or " || ";
// a cell holding " | " has attributes before it and content after it.
void TablePass::emitCells(std::string_view line, bool header) {
    std::string padded(line);
    padded += "  ";
    const std::string_view cells = std::string_view(padded).substr(2);
    const std::string_view separator = header ? " !! " : " || ";
    const std::string_view plainOpen = header ? "<th>" : "<td>";
    const std::string_view attrOpen = header ? "<th " : "<td ";
    const std::string_view close = header ? "</th>" : "</td>";
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t stop = cells.find(separator, start);
        const std::string_view cell = cells.substr(start, stop == std::string_view::npos ? stop : stop - start);
        const size_t bar = cell.find(" | ");
        out.clear();
        if (bar == std::string_view::npos) {
            out += plainOpen;
            out += cell;
        } else {
            out += attrOpen;
            out += CaseMapping::trim(cell.substr(0, bar));
            out += '>';
            out += CaseMapping::trim(cell.substr(bar + 3));
        }
        out += close;
        emit(out);
        yieldPoint();
        if (stop == std::string_view::npos) break;
        start = stop + separator.size();
    }
}

void TablePass::emitErrorSpan(std::string_view line) {
    std::string out;
    out.reserve(line.size() + 27);
    out += "<span class=\"error\">";
    out += line;
    out += "</span>";
    emit(out);
}

void TablePass::take(std::string_view line) {
    const Marker marker = markerOf(line);
    switch (state_) {
    case State::Outside:
        if (marker == Marker::TableOpen) {
            emitOpening("<table ", line);
            state_ = State::Table;
        } else if (marker != Marker::None) {
            emitErrorSpan(line);
        } else {
            emit(line);
        }
        break;
    case State::Table:
    case State::TableRow: {
        const bool rowOpen = state_ == State::TableRow;
        if (marker == Marker::RowOpen) {
            if (rowOpen) emit("</tr>");
            emitOpening("<tr ", line);
            state_ = State::TableRow;
        } else if (marker == Marker::HeaderCells || marker == Marker::DataCells) {
            if (!rowOpen) emit("<tr>");
            emitCells(line, marker == Marker::HeaderCells);
            state_ = State::TableRow;
        } else if (marker == Marker::TableClose) {
            if (rowOpen) emit("</tr>");
            emit("</table>");
            state_ = State::Outside;
        } else {
            emitErrorSpan(line);  // "{|" and empty lines too: tables do not nest
        }
        break;
    }
    }
    yieldPoint();
}

}  // namespace vornic::wikitext
