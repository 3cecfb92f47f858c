// SQL date-time functions: sqltoseconds(d) reads "YYYY-MM-DD HH:MM:SS" as
// wall-clock time of the machine's current time zone and gives seconds
// since 1970; secondstosql(s) writes such a text back.
#pragma once

#include "../XPFunction.h"

namespace vornic {

// Pushes the seconds since 1970 of an SQL date-time text in cText form; a
// text that is no date-time raises InvalidArgumentError, not XPError.
class XPSQLtoSeconds : public XPFunction {
public:
    XPSQLtoSeconds() : XPFunction(":sqltoseconds", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

// Pushes the SQL date-time text of a number of seconds since 1970.
class XPSecondsToSQL : public XPFunction {
public:
    XPSecondsToSQL() : XPFunction(":secondstosql", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

}  // namespace vornic
