// The table pass of a conversion: the state machine that turns the table
// markers of the run output ("{|", "|-", "! ", "| ", "|}") into table, row
// and cell markup, and misplaced markers into error spans.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vornic::wikitext {

class TablePass {
public:
    // Receives each intermediate line; it may change the string it is given.
    using Sink = std::function<void(std::string&)>;

    explicit TablePass(Sink sink) : sink_(std::move(sink)) {}

    // Takes the next input line and hands its intermediate lines (zero or
    // more) to the sink, in order.
    void take(std::string_view line);

private:
    enum class State { Outside, Table, TableRow };

    void emit(std::string_view text);
    void emitOpening(std::string_view tag, std::string_view line);
    void emitCells(std::string_view line, bool header);
    void emitErrorSpan(std::string_view line);

    Sink sink_;
    State state_ = State::Outside;
    std::string scratch_;
};

}  // namespace vornic::wikitext
