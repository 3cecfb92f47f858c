// XPEvaluator::Tokenize: a state machine that cuts an expression into
// numbers, "$"-texts, names, call openers "@(name", signs and parentheses.
// It knows no words; the compiler finds operators in its table.
#include <string>

#include "base/RunControl.h"
#include "base/Utf8.h"
#include "XPEvaluator.h"

namespace vornic {

namespace {

// Each state records what has been read but not yet emitted. Start and Comma hold nothing back,
// and the string, number and name states collect their characters in pending. The states from
// Equal on keep their signs in the state alone, which is why their tokens are emitted as literals.
// A new state needs a case in Tokenize, a text in stateName and a decision in the switch at the
// end of input.
enum class State {
    Start,
    Comma,
    String,
    String1,
    Number,
    NumberExponent,
    NumberExponentNegatif,
    Name,
    Equal,
    Lower,
    LowerEqual,
    Greater,
    GreaterEqual,
    Not,
    NotEqual,
};

// Serves the error for a text that ends inside a sign. The return after the switch covers a value
// outside the enumeration.
const char* stateName(State s) {
    switch (s) {
        case State::Start: return "start";
        case State::Comma: return "comma";
        case State::String: return "string";
        case State::String1: return "string1";
        case State::Number: return "number";
        case State::NumberExponent: return "numberexponent";
        case State::NumberExponentNegatif: return "numberexponentnegatif";
        case State::Name: return "name";
        case State::Equal: return "equal";
        case State::Lower: return "lower";
        case State::LowerEqual: return "lowerequal";
        case State::Greater: return "greater";
        case State::GreaterEqual: return "greaterequal";
        case State::Not: return "not";
        case State::NotEqual: return "notequal";
    }
    return "";
}

// Both tests accept ASCII only, so a character that passes fits the casts to char in Tokenize
// without loss. An accented letter fails both and is accepted only between quotes.
bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isLetter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string quoted(char32_t c) { return "\"" + utf8::encode(c) + "\""; }

}  // namespace

// Replaces tokens_ on each call; after an error it holds the tokens cut so far. For a<=3,"x" the
// result is a, <=, 3, the comma and $x: the < ends the name, the 3 ends the sign, and the closing
// quote is settled by the end of the text.
void XPEvaluator::Tokenize(std::string_view text) {
    tokens_.clear();
    State state = State::Start;
    std::string pending;

    auto emit = [&](std::string token) { tokens_.push_back(std::move(token)); };
    // A moved-from string has no guaranteed content, so the clear makes pending empty for the next
    // token.
    auto emitPending = [&] {
        tokens_.push_back(std::move(pending));
        pending.clear();
    };

    size_t pos = 0;
    while (pos < text.size()) {
        // Kept because decode moves pos past the character, which may be several bytes long.
        const size_t charStart = pos;
        const char32_t c = utf8::decode(text, pos);
        bool again = false;  // read the same character again in the new state
        switch (state) {
            // The two states differ only when another comma or the end of the text follows, since
            // then an item between commas is empty.
            case State::Start:
            case State::Comma:
                if (c == '"') {
                    pending.clear();
                    state = State::String;
                } else if (isDigit(c)) {
                    pending.assign(1, static_cast<char>(c));
                    state = State::Number;
                } else if (isLetter(c) || c == '_') {
                    pending.assign(1, static_cast<char>(c));
                    state = State::Name;
                } else if (c == '(' || c == ')' || c == '-' || c == '/' || c == '*' || c == '+' ||
                           c == '.') {
                    // These signs are complete at once, so a minus is a token of its own: 3-2
                    // gives 3, -, 2. A point gets here only outside a number; in 1.5 the Number
                    // state takes it.
                    emit(std::string(1, static_cast<char>(c)));
                    state = State::Start;
                } else if (c == '=') {
                    state = State::Equal;
                } else if (c == '<') {
                    state = State::Lower;
                } else if (c == '>') {
                    state = State::Greater;
                } else if (c == '!') {
                    state = State::Not;
                } else if (c == ',') {
                    // An empty item becomes the empty text "$". 1,,2 gives 1, comma, $, comma, 2,
                    // and a comma that opens the expression gets a "$" before it. As blanks leave
                    // the state alone, 1, ,2 gives the same tokens.
                    if (state == State::Comma || tokens_.empty()) emit("$");
                    emit(",");
                    state = State::Comma;
                } else if (c == ' ') {
                    // blanks separate tokens and keep the state
                } else {
                    throw XPError("Tokenize unexpected character " + quoted(c), 12);
                }
                break;
            case State::String:
                // This quote may close the string or be the first of a doubled one; the next
                // character decides.
                if (c == '"') state = State::String1;
                else utf8::append(pending, c);  // a bad byte is the U+FFFD it decodes to
                break;
            case State::String1:
                if (c == '"') {
                    pending.push_back('"');
                    state = State::String;
                } else {
                    // The "$" keeps a text apart from numbers and names: "12" in quotes becomes
                    // $12, and "" becomes a bare $.
                    emit("$" + pending);
                    pending.clear();
                    state = State::Start;
                    again = true;
                }
                break;
            case State::Number:
                if (isDigit(c) || c == '.') {
                    pending.push_back(static_cast<char>(c));
                } else if (c == 'e') {
                    pending.push_back('e');
                    state = State::NumberExponent;
                } else {
                    emitPending();
                    state = State::Start;
                    again = true;
                }
                break;
            case State::NumberExponent:
                if (isDigit(c) || c == '.') {
                    pending.push_back(static_cast<char>(c));
                } else if (c == '-' || c == '+') {
                    // The sign joins the number, and the new state lets no second one in: 2e-3-1
                    // gives 2e-3, -, 1.
                    pending.push_back(static_cast<char>(c));
                    state = State::NumberExponentNegatif;
                } else {
                    emitPending();
                    state = State::Start;
                    again = true;
                }
                break;
            case State::NumberExponentNegatif:
                if (isDigit(c) || c == '.') {
                    pending.push_back(static_cast<char>(c));
                } else {
                    emitPending();
                    state = State::Start;
                    again = true;
                }
                break;
            case State::Name:
                if (isLetter(c) || isDigit(c) || c == '_') {
                    pending.push_back(static_cast<char>(c));
                } else if (c == '(') {
                    // The parenthesis is part of the opener, so max(1) gives @(max, 1, ). With a
                    // blank before it, the name and the parenthesis become two tokens.
                    emit("@(" + pending);
                    pending.clear();
                    state = State::Start;
                } else if (c == '^') {
                    emit(pending + "^");
                    pending.clear();
                    state = State::Start;
                } else {
                    emitPending();
                    state = State::Start;
                    again = true;
                }
                break;
            case State::Equal:
                if (c == '=') {
                    emit("==");
                } else {
                    emit("=");
                    again = true;
                }
                state = State::Start;
                break;
            case State::Lower:
                if (c == '=') {
                    state = State::LowerEqual;
                } else if (c == '<') {
                    emit("<<");
                    state = State::Start;
                } else {
                    emit("<");
                    state = State::Start;
                    again = true;
                }
                break;
            case State::LowerEqual:
                if (c == '=') {
                    emit("<==");
                } else {
                    emit("<=");
                    again = true;
                }
                state = State::Start;
                break;
            case State::Greater:
                if (c == '=') {
                    state = State::GreaterEqual;
                } else if (c == '>') {
                    emit(">>");
                    state = State::Start;
                } else {
                    emit(">");
                    state = State::Start;
                    again = true;
                }
                break;
            case State::GreaterEqual:
                if (c == '=') {
                    emit(">==");
                } else {
                    emit(">=");
                    again = true;
                }
                state = State::Start;
                break;
            case State::Not:
                if (c != '=') throw XPError("Tokenize unexpected character" + quoted(c), 12);
                state = State::NotEqual;
                break;
            case State::NotEqual:
                if (c == '=') {
                    emit("!==");
                } else {
                    emit("!=");
                    again = true;
                }
                state = State::Start;
                break;
        }
        // Rereading cannot loop: whoever sets again also returns to Start, and Start never sets
        // it.
        if (again) pos = charStart;
        yieldPoint();
    }

    // The end of the text closes a pending token just as a foreign character would.
    switch (state) {
        case State::Start:
            break;
        case State::Comma:
            // A trailing comma leaves an empty last item: 1, gives 1, comma, $.
            emit("$");
            break;
        case State::String:
            throw XPError("Tokenize open string", 13);
        case State::String1:
            emit("$" + pending);
            break;
        case State::Number:
        case State::NumberExponent:
        case State::NumberExponentNegatif:
        case State::Name:
            emitPending();
            break;
        // Reached when the text ends in a sign that could still grow, such as a= or a<. A final +
        // passes, as it was emitted when read.
        default:
            throw XPError(std::string("Tokenize unknown state \"") + stateName(state) + "\"", 11);
    }
}

}  // namespace vornic
