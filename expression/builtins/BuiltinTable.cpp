// The fixed order of the built-in table: the functions behind the operator
// signs and words first, then the named functions.
#include "Builtins.h"

#include "builtin_arithmetic.h"

namespace vornic {

const std::vector<const XPFunction*>& builtinFunctions() {
    static const XPDiv div;
    static const XPMul mul;
    static const XPMod mod;
    static const XPAdd add;
    static const XPSub sub;
    static const XPPow pow;
    static const XPSqrt sqrt;
    static const std::vector<const XPFunction*> table = {&div, &mul, &mod, &add, &sub, &pow, &sqrt};
    return table;
}

}  // namespace vornic
