// XPFunction and the checked stack pop.
#include "XPFunction.h"

#include "NumberFormat.h"

namespace vornic {

std::string popEntry(XPStack& stack) {
    if (stack.empty()) throw OutOfBoundsError("Evaluation stack empty");
    std::string top = std::move(stack.back());
    stack.pop_back();
    return top;
}

std::string XPFunction::cText(double x) { return NumberFormat::cText(x); }

}  // namespace vornic
