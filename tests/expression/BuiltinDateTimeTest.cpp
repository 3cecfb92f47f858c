// SQL date-time functions under several time zones (TZ set by the test and
// restored afterwards): conversions, round trips, and texts or numbers that
// are no date-time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "BuiltinTestSupport.h"
#include "expression/Errors.h"

namespace vornic {
namespace {

using test::evaluate;
using test::pushed;

// POSIX zone rules need no time-zone database.
constexpr const char* kUtc = "UTC0";
constexpr const char* kOneHourEast = "XXX-1";
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

class BuiltinDateTime : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void useZone(const char* zone) { setenv("TZ", zone, 1); }

private:
    std::optional<std::string> saved_;
};

TEST_F(BuiltinDateTime, ConvertsInTheCurrentZone) {
    struct Case {
        const char* zone;
        const char* seconds;
        const char* text;
    };
    const Case cases[] = {
        {kUtc, "0", "1970-01-01 00:00:00"},
        {kOneHourEast, "0", "1970-01-01 01:00:00"},
        {kUtc, "951782400", "2000-02-29 00:00:00"},
        {kCentralEurope, "1719835200", "2024-07-01 14:00:00"},  // summer time
        {kCentralEurope, "1704110400", "2024-01-01 13:00:00"},  // winter time
        {kUtc, "-86400", "1969-12-31 00:00:00"},
    };
    for (const Case& c : cases) {
        useZone(c.zone);
        EXPECT_EQ(pushed(":secondstosql", {c.seconds}), c.text) << c.zone;
        EXPECT_EQ(TextExtensions::toNumber(pushed(":sqltoseconds", {c.text})), TextExtensions::toNumber(c.seconds))
            << c.zone << " " << c.text;
    }
}

TEST_F(BuiltinDateTime, RoundTripsAndEdges) {
    for (const char* zone : {kUtc, kCentralEurope}) {
        useZone(zone);
        for (const char* x : {"0", "1", "86399", "1234567890", "1711846800", "-1000000", "4102444800"}) {
            XPEvaluator ev;
            ev.compile(std::string("sqltoseconds(secondstosql(") + x + "))");
            EXPECT_EQ(ev.Evaluate(), x) << zone;
        }
        // A text without a number reads as 0.
        EXPECT_EQ(pushed(":secondstosql", {"abc"}), pushed(":secondstosql", {"0"}));
    }
    useZone(kUtc);
    EXPECT_EQ(pushed(":secondstosql", {"-0.5"}), "1969-12-31 23:59:59");  // fractions cut to the earlier second
    EXPECT_EQ(evaluate("sqltoseconds(\"1970-01-02\")"), "86400");          // a date alone is midnight
    EXPECT_EQ(evaluate("sqltoseconds(\"1970-01-01 00:01\")"), "60");
    EXPECT_EQ(evaluate("sqltoseconds(\"1970-01-01 00:00:00.25\")"), "0.25");
    // Present-day seconds show as plain digits.
    EXPECT_EQ(evaluate("sqltoseconds(\"2024-07-01 12:00:00\")"), "1719835200");
}

TEST_F(BuiltinDateTime, RejectsWhatIsNoDateTime) {
    useZone(kUtc);
    for (const char* text : {"", "abc", "2024-13-01", "2023-02-29", "2024-04-31", "2024-01-01 24:00:00",
                             "2024-01-01 12:60", "2024-1-01", "2024-01-01T12:00:00", " 2024-01-01",
                             "2024-01-01 12:00:00 ", "2024-01-01 12:00:00."}) {
        XPStack stack = {text};
        EXPECT_THROW(test::builtin(":sqltoseconds").run(stack), InvalidArgumentError) << '"' << text << '"';
        EXPECT_TRUE(stack.empty());
    }
    // Seconds past any SQL date-time raise the same kind of error.
    for (const char* seconds : {"1e300", "1e999", "-1e999", "1e14"}) {
        XPStack stack = {seconds};
        EXPECT_THROW(test::builtin(":secondstosql").run(stack), InvalidArgumentError) << seconds;
    }
    EXPECT_EQ(pushed(":sqltoseconds", {"2024-02-29 00:00:00"}), "1.70916480000000e+9");
}

}  // namespace
}  // namespace vornic
