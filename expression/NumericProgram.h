// The fast form of a straight numeric program: names and numbers combined
// by + - * / mod div, negation, not and the numeric comparisons, as
// "qty * price", "qty > 2" and "rownumber mod 2 = 0" compile. The stack machine pushes every intermediate number as
// text (cText) and every operator reads its operands back from text; this
// form reads each name's value once per run and keeps the numbers as
// doubles, rounded exactly as the text form rounds them, so it shows the
// same result text. Where the stack machine would raise an error (division
// by zero) it declines, and the caller runs the machine, which raises it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "NameSource.h"
#include "TextExtensions.h"

namespace vornic {

class NumericProgram {
public:
    // The fast form of a postfix program, or nothing when the program holds
    // another instruction, leaves other than one value, or nests deeper than
    // the fast form's stack.
    static std::optional<NumericProgram> From(const std::vector<std::string>& rpn);

    // Runs against a row and the globals (either may be null): a name is
    // the row's value, else the global's, else the name's fallback. Writes
    // what the stack machine's Evaluate returns into out and gives true, or
    // gives false (out unchanged) when the machine has to run.
    bool Run(const NameSource* row, const NameSource* globals, std::string& out) const;
    // The same text as a view, or nothing when the machine has to run. A
    // number is written into buffer (NumberFormat::kDisplaySize characters);
    // a lone name's text that is not a number is a view of where the name's
    // value lives (the row, the globals, the program), valid as long as a
    // lookup's view would be.
    std::optional<std::string_view> Run(const NameSource* row, const NameSource* globals, char* buffer) const;

    // For a caller that finds the names' values itself (a row-wise operator
    // reading columns by position): the program's slots, each a name it
    // reads or a literal (no name), and a run with the text at data[slot]
    // of sizes[slot] bytes as the value of each named slot (kNoValue: no
    // source holds the name, so its fallback is used). RunOn gives what Run
    // gives where the row and the globals hold those values; a literal
    // slot's entries are not read. Pointers and sizes are kept apart, each
    // stored and read whole: a view written as two words and read back as
    // one wider load would wait for the stores.
    static constexpr size_t kNoValue = ~size_t{0};
    size_t SlotCount() const noexcept { return slots_.size(); }
    const std::string* SlotName(size_t slot) const noexcept {
        return slots_[slot].literal ? nullptr : &slots_[slot].name;
    }
    std::optional<std::string_view> RunOn(const char* const* data, const size_t* sizes, char* buffer) const;

    // The instructions (public for the file's helpers).
    // The comparisons come last.
    enum class Op : uint8_t { Value, Neg, Not, Add, Sub, Mul, Div, Mod, IntDiv, Eq, Ne, Gt, Ge, Lt, Le };

private:
    struct Instr {
        Op op;
        uint16_t slot;  // for Value: which name or literal
    };
    // A distinct name or text literal of the program.
    struct Slot {
        std::string name;      // looked up when not a literal
        std::string fixed;     // the literal, or the name's fallback
        double fixedNumber;    // its numeric reading
        bool literal;
        TextExtensions::ExactDecimal fixedDecimal{};  // fixed's decimal, if read exactly
    };
    static constexpr size_t kMaxDepth = 32;

    // A name's value in the row, else in the globals; nothing for a literal
    // or a name that neither holds.
    static std::optional<std::string_view> find(const Slot& s, const NameSource* row, const NameSource* globals);

    // A name's value in this run: by its place when the row's layout is
    // the one the places were found in.
    std::optional<std::string_view> text(size_t slot, uint64_t layout, const NameSource* row,
                                         const NameSource* globals) const;

    // The ways a run takes, with textOf(slot) giving a slot's value (nothing:
    // its fixed text): a lone name or literal, two operands and an operator
    // without the stack, and the stack.
    template <class TextOf>
    std::optional<std::string_view> runAny(const TextOf& textOf, char* buffer) const;
    template <class TextOf>
    std::optional<std::string_view> runBinary(const TextOf& textOf, char* buffer) const;
    template <class TextOf>
    std::optional<std::string_view> runStack(const TextOf& textOf, char* buffer) const;

    std::vector<Slot> slots_;
    std::vector<Instr> code_;
    // Whether the program multiplies: only then are the operands' decimals
    // worth telling (see exactProduct).
    bool hasProduct_ = false;
    // Whether the program is two operands and a binary operator, which Run
    // applies without the stack.
    bool binary_ = false;
    // The places of the names in the row layout met last (see NameSource).
    mutable uint64_t layout_ = 0;
    mutable std::vector<int64_t> places_;
};

}  // namespace vornic
