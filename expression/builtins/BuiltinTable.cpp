// The fixed order of the built-in table: the functions behind the operator
// signs and words first (in the order of the operator table, without regex),
// then the named functions. Each object keeps no state, so the one static
// set serves every evaluator on every thread.
#include "Builtins.h"

#include "builtin_arithmetic.h"
#include "builtin_comparison.h"
#include "builtin_datetime.h"
#include "builtin_format.h"
#include "builtin_logic.h"
#include "builtin_math.h"
#include "builtin_regex.h"
#include "builtin_text.h"

namespace vornic {

const std::vector<const XPFunction*>& builtinFunctions() {
    static const XPNeg neg;
    static const XPNot notOp;
    static const XPDiv div;
    static const XPMul mul;
    static const XPIdiv idiv;
    static const XPMod mod;
    static const XPAdd add;
    static const XPSub sub;
    static const XPConcat concat;
    static const XPeqN eqn;
    static const XPneN nen;
    static const XPgtN gtn;
    static const XPgeN gen;
    static const XPltN ltn;
    static const XPleN len;
    static const XPeqS eqs;
    static const XPneS nes;
    static const XPgtS gts;
    static const XPgeS ges;
    static const XPltS lts;
    static const XPleS les;
    static const XPAnd andOp;
    static const XPOr orOp;
    static const XPXor xorOp;
    static const XPComma comma;
    static const XPAbs abs;
    static const XPCeil ceil;
    static const XPCos cos;
    static const XPEXp exp;
    static const XPFloor floor;
    static const XPLn ln;
    static const XPLog log;
    static const XPPow pow;
    static const XPRnd rnd;
    static const XPRound round;
    static const XPSin sin;
    static const XPSign sign;
    static const XPSqrt sqrt;
    static const XPTan tan;
    static const XPLength length;
    static const XPLower lower;
    static const XPRegex regex;
    static const XPRegexReplace regexreplace;
    static const XPReplace replace;
    static const XPSubstr substr;
    static const XPUpper upper;
    static const XPurltext urltext;
    static const XPPad pad;
    static const XPTrim trim;
    static const XPMax max;
    static const XPMin min;
    static const XPSecondsToSQL secondstosql;
    static const XPSQLtoSeconds sqltoseconds;
    static const XPFormat format;
    static const std::vector<const XPFunction*> table = {
        // the operators, in the order of the operator table
        &neg, &notOp, &div, &mul, &idiv, &mod, &add, &sub, &concat,
        &eqn, &nen, &gtn, &gen, &ltn, &len,
        &eqs, &nes, &gts, &ges, &lts, &les,
        &andOp, &orOp, &xorOp, &comma,
        // the named functions
        &abs, &ceil, &cos, &exp, &floor, &ln, &log, &pow, &rnd, &round, &sin, &sign, &sqrt, &tan,
        &length, &lower, &regex, &regexreplace, &replace, &substr, &upper, &urltext, &pad, &trim,
        &max, &min, &secondstosql, &sqltoseconds, &format,
    };
    return table;
}

}  // namespace vornic
