// Console entry point: runs the expression evaluator's self test and
// reports the outcome.
#include <cstdio>

#include "expression/Errors.h"
#include "expression/XPEvaluator.h"

int main() {
    try {
        vornic::XPEvaluator evaluator;
        evaluator.UnitTest();
        std::puts("Vornic: expression evaluator self test passed (40 cases).");
        return 0;
    } catch (const vornic::ScriptError& e) {
        std::printf("Vornic: expression evaluator self test failed: %s (%lld)\n", e.what(),
                    static_cast<long long>(e.number()));
        return 1;
    }
}
