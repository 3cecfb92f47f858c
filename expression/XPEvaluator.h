// The engine of the expression language: one object holds one postfix
// program and what it runs against. compile() turns an expression text into
// the program (tokenizer and shunting-yard compiler); Evaluate() runs it on
// the stack machine against a row, its own variables and the globals.
//
// The program is kept as text (rpn), as callers and the compile command see
// it, and resolved once into a form where every function and jump target is
// found without searching; Evaluate then costs no lookups but names.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "NameSource.h"
#include "NumberFormat.h"
#include "NumericProgram.h"
#include "XPFunction.h"
#include "XPOperator.h"

namespace vornic {

class XPEvaluator {
public:
    // Knows the operator table and the built-ins only.
    XPEvaluator();
    // Also knows the user functions that `functions` holds now (nullptr is
    // the same as none). Built-ins come first, so a user function named like
    // a built-in is never called.
    explicit XPEvaluator(const FunctionDict* functions);

    // Compiles an expression into rpn. Raises XPError 11, 12, 13 (tokenizer)
    // and 21 (parentheses).
    void compile(std::string_view expression);

    // Runs rpn. Either source may be null. Returns the first (bottom) stack
    // entry, in the number display when it passes the numeric test.
    std::string Evaluate(const NameSource* row = nullptr, const NameSource* globals = nullptr);

    // The same text as Evaluate, for callers that only want the value (a
    // row-wise operator, once per row): a straight numeric program runs in
    // its fast form (NumericProgram), without the stack machine. The text is
    // kept by the evaluator until its next run; `stack` is left empty after
    // a fast run.
    const std::string& EvaluateValue(const NameSource* row = nullptr, const NameSource* globals = nullptr);
    // The same text as a view, valid until the next run and while the row
    // lives (a lone name's value may be shown where it is stored): the fast
    // form's number is not copied into a string.
    std::string_view EvaluateText(const NameSource* row = nullptr, const NameSource* globals = nullptr);
    // The fast form those two run, for a caller that finds the names'
    // values itself (NumericProgram::RunOn); nullptr when the program has
    // none or the expected count rules it out. Valid while the program is
    // not compiled anew.
    const NumericProgram* numericForm();

    // What a name that nothing holds pushes: itself when it reads above 0 or
    // is exactly "0", else the empty text.
    static std::string nameFallback(const std::string& name);

    // Cuts an expression into tokens (called by compile).
    void Tokenize(std::string_view expression);

    // Runs the 40 fixed cases; raises XPError 41 or 42 on the first failure.
    void UnitTest();

    static std::string cText12(double x);

    const std::string& source() const { return source_; }
    const std::vector<std::string>& rpn() const { return rpn_; }
    void setRpn(std::vector<std::string> program);
    // The program as shown: instructions joined by single blanks.
    std::string programText() const;
    const std::vector<std::string>& tokens() const { return tokens_; }
    const std::vector<XPOperator>& operators() const { return *operators_; }
    // The function table: the built-ins in their fixed order, then the user
    // functions.
    std::vector<const XPFunction*> functions() const;

    // The largest number of values a run may leave on the stack.
    int64_t expectedreturn = 1;
    // The evaluation stack as the last run left it (index 0 is the bottom).
    XPStack stack;

private:
    enum class Op : uint8_t {
        Nop,
        Literal,      // push text
        Register,     // set the name register
        Label,        // "#..."
        Name,         // look up text, else push fallback
        Indirect,     // "name^"
        AndLeft,
        AndRight,
        Comma,
        Goto,
        GotoIfn,
        GotoIf,
        Init,
        OrLeft,
        OrRight,
        Pop,
        Set,
        StackCount,
        Call,
        Undefined,    // a call that no function carries
    };
    struct Instr {
        Op op = Op::Nop;
        std::string text;      // literal, name, label or register name
        std::string fallback;  // what a name that nothing holds pushes
        const XPFunction* fn = nullptr;
    };

    void resolve();
    const XPFunction* findFunction(std::string_view label) const;
    void jump(size_t& pc, const std::string& number, const std::string& lastLabel) const;
    const std::string* findOwn(std::string_view name) const;
    void setOwn(const std::string& name, std::string value);

    std::string source_;
    std::vector<std::string> rpn_;
    std::vector<std::string> tokens_;
    const std::vector<XPOperator>* operators_;
    std::vector<std::shared_ptr<XPFunction>> userFunctions_;
    int64_t nextLabel_ = 50000;

    bool resolved_ = false;
    std::vector<Instr> program_;
    std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> labels_;
    std::vector<std::pair<std::string, std::string>> own_;  // the run's own variables
    std::optional<NumericProgram> numeric_;  // the fast form, when the program has one
    std::string value_;                      // EvaluateValue's result
    char shown_[NumberFormat::kDisplaySize];  // the fast form's number, for EvaluateText
};

}  // namespace vornic
