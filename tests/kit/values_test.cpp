#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kit/values.h"

namespace {

constexpr int kUntouchedInt = -999;
constexpr float kUntouched = -999.0f;

TEST(ParseBool, OnlyTheExactWordTrueIsTrue)
{
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"true", true}, {"True", false}, {"TRUE", false}, {"1", false},
        {"yes", false}, {" true", false}, {"true ", false}, {"", false},
    };
    for (const Case& c : cases) {
        bool target = !c.expected;
        parseBool(c.text, target);
        EXPECT_EQ(target, c.expected) << "'" << c.text << "'";
    }
}

TEST(ParseString, CopiesTheWholeTextAlsoWhenEmpty)
{
    std::string target = "previous";
    parseString("", target);
    EXPECT_EQ(target, "");
    parseString("hermite", target);
    EXPECT_EQ(target, "hermite");
}

TEST(ParseInt, ReadsOneDecimalIntegerOrLeavesTheTarget)
{
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"42", 42}, {"  42xyz", 42}, {"+7", 7}, {"-7", -7}, {"3.9", 3}, {"0x1F", 0}, {"010", 10},
        {"abc", kUntouchedInt}, {"", kUntouchedInt}, {"4294967296", kUntouchedInt},
        {"-2147483649", kUntouchedInt}, {"2147483647", 2147483647},
    };
    for (const Case& c : cases) {
        int target = kUntouchedInt;
        parseInt(c.text, target);
        EXPECT_EQ(target, c.expected) << "'" << c.text << "'";
    }
}

TEST(ParseFloat, ReadsClassicNotationOrLeavesTheTarget)
{
    struct Case {
        const char* text;
        float expected;
    };
    const Case cases[] = {
        {"1e3", 1000.0f}, {".5", 0.5f}, {"-.5", -0.5f}, {"-2.5E-1", -0.25f}, {"5.", 5.0f},
        {"  0.1 9", 0.1f}, {"inf", kUntouched}, {"nan", kUntouched}, {".", kUntouched},
        {"e5", kUntouched}, {"", kUntouched}, {"1e400", kUntouched},
        // Underflow of double precision fails like overflow; a written zero does not.
        {"1e-400", kUntouched}, {"-1e-310", kUntouched}, {"0e-400", 0.0f}, {" -0.000", 0.0f},
        // A bare exponent is junk after the number, like any other.
        {"1e", 1.0f}, {"2.5E+", 2.5f}, {"-3e-", -3.0f}, {"4E x", 4.0f}, {"5.e", 5.0f}, {"1e+2", 100.0f},
    };
    for (const Case& c : cases) {
        float target = kUntouched;
        parseFloat(c.text, target);
        EXPECT_FLOAT_EQ(target, c.expected) << "'" << c.text << "'";
    }
}

TEST(ParseFloat, ABareExponentEndsAListLikeOtherJunk)
{
    // What follows the number is junk, as after any other number: a list ends there.
    std::vector<float> list;
    parseFloatList("1 2e 3", list);
    EXPECT_EQ(list, std::vector<float>({1, 2}));
    float x = kUntouched, y = kUntouched, z = kUntouched;
    parseFloat3("1e 2 3", x, y, z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({1, kUntouched, kUntouched}));
}

TEST(ParseFloat, BeyondFloatRangeGivesAnInfinity)
{
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* text;
        float expected;
    };
    const Case cases[] = {
        {"1e39", infinity}, {"-1e39", -infinity}, {"1.7e308", infinity},
        // Up to half a step above the largest float, rounding keeps the largest float.
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"3.4028235677e38", std::numeric_limits<float>::max()},
        {"3.4028235678e38", infinity},
    };
    for (const Case& c : cases) {
        float target = kUntouched;
        parseFloat(c.text, target);
        EXPECT_EQ(target, c.expected) << "'" << c.text << "'";
    }
}

// Random numbers in every written form convert exactly as the C library converts them.
TEST(ParseFloat, AgreesWithTheCLibraryOnRandomNumbers)
{
    std::mt19937 random(20240611);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    for (int i = 0; i < 20000; ++i) {
        std::string text = pick(3) == 0 ? "-" : "";
        for (int d = pick(12); d > 0; --d) {
            text += char('0' + pick(10));
        }
        text += ".";
        for (int d = 1 + pick(12); d > 0; --d) {
            text += char('0' + pick(10));
        }
        if (pick(2) == 0) {
            text += "e" + std::to_string(pick(80) - 40);
        }
        const double expected = std::strtod(text.c_str(), nullptr);
        float target = kUntouched;
        parseFloat(text.c_str(), target);
        EXPECT_EQ(target, float(expected)) << "'" << text << "'";
    }
}

// A user locale that writes 1234.5 as "1.234,5", made here so no installed locale is needed.
struct CommaNumpunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(ParseFloat, IgnoresTheUsersLocale)
{
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
    std::ostringstream plain;
    plain << 1234.5;
    EXPECT_EQ(plain.str(), "1.234,5");  // the locale is in force for ordinary streams
    float target = kUntouched;
    parseFloat("0.5", target);
    EXPECT_FLOAT_EQ(target, 0.5f);
    int whole = kUntouchedInt;
    parseInt("1234", whole);
    EXPECT_EQ(whole, 1234);
    EXPECT_EQ(floatToString(1234.5f), "1234.5");
    std::locale::global(previous);
}

TEST(ParseFloatN, FillsTargetsInOrderUntilAReadFails)
{
    struct Case {
        const char* text;
        float x, y, z;
    };
    const Case cases[] = {
        {"1 2", 1, 2, kUntouched},
        {"1 2 3 4", 1, 2, 3},
        {"1,2,3", 1, kUntouched, kUntouched},
        {"1 x 3", 1, kUntouched, kUntouched},
        {"0 1e-400 3", 0, kUntouched, kUntouched},
    };
    for (const Case& c : cases) {
        float x = kUntouched, y = kUntouched, z = kUntouched;
        parseFloat3(c.text, x, y, z);
        EXPECT_FLOAT_EQ(x, c.x) << "'" << c.text << "'";
        EXPECT_FLOAT_EQ(y, c.y) << "'" << c.text << "'";
        EXPECT_FLOAT_EQ(z, c.z) << "'" << c.text << "'";
    }
    float a = 0, b = 0, r = 0, angle = 0;
    parseFloat4("0 1 0 90", a, b, r, angle);
    EXPECT_EQ(std::vector<float>({a, b, r, angle}), std::vector<float>({0, 1, 0, 90}));
    float first = kUntouched, second = kUntouched;
    parseFloat2("2.5", first, second);
    EXPECT_FLOAT_EQ(first, 2.5f);
    EXPECT_FLOAT_EQ(second, kUntouched);
}

TEST(ParseIntList, AppendsUntilTheFirstNonNumber)
{
    struct Case {
        const char* text;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"0 1 2 -1 3 4 5 -1", {0, 1, 2, -1, 3, 4, 5, -1}},
        {"0 1 2 -1 ", {0, 1, 2, -1}},
        {"0,1,2", {0}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        std::vector<int> list;
        parseIntList(c.text, list);
        EXPECT_EQ(list, c.expected) << "'" << c.text << "'";
    }
}

TEST(ParseIntList, AppendsAfterWhatTheListHolds)
{
    std::vector<int> list;
    parseIntList("1 2", list);
    parseIntList("3", list);
    EXPECT_EQ(list, std::vector<int>({1, 2, 3}));
}

TEST(ParseFloatList, AppendsEveryFloat)
{
    std::vector<float> list;
    parseFloatList("0.1 0.2 0.3 x 4", list);
    EXPECT_EQ(list, std::vector<float>({0.1f, 0.2f, 0.3f}));
}

std::vector<float> flatten(const std::vector<Vec3f*>& list)
{
    std::vector<float> out;
    for (const Vec3f* v : list) {
        out.insert(out.end(), {v->x, v->y, v->z});
    }
    return out;
}

TEST(ParseVec3List, NeedsOneSeparatorCharacterBetweenTriples)
{
    struct Case {
        const char* text;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"0 0 0, 1 0 0, 1 1 0", {0, 0, 0, 1, 0, 0, 1, 1, 0}},
        {"0 0 0, 1 0 0,", {0, 0, 0, 1, 0, 0}},
        {"0 0 0, 1 0", {0, 0, 0}},
        {"", {}},
        {"0 0 0 , 1 0 0", {0, 0, 0, 1, 0, 0}},
        {"0 0 0;1 0 0", {0, 0, 0, 1, 0, 0}},
        // Without separators the next triple's first character is taken as one.
        {"0 0 0 -1 2 3", {0, 0, 0, 1, 2, 3}},
        {"0 0 0 1 1 1", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<Vec3f*> list;
        parseVec3List(c.text, list);
        EXPECT_EQ(flatten(list), c.expected) << "'" << c.text << "'";
    }
}

TEST(ParseVec2List, ReadsPairs)
{
    struct Case {
        const char* text;
        size_t count;
    };
    const Case cases[] = {{"0 0, 1 0, 1 1", 3}, {"0.5 0.5", 1}, {"0.5", 0}};
    for (const Case& c : cases) {
        std::vector<Vec2f*> list;
        parseVec2List(c.text, list);
        EXPECT_EQ(list.size(), c.count) << "'" << c.text << "'";
    }
    std::vector<Vec2f*> list;
    parseVec2List("0.25 0.75, 1 0", list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(*list[0], Vec2f(0.25f, 0.75f));
    EXPECT_EQ(*list[1], Vec2f(1.0f, 0.0f));
}

TEST(FloatToString, WritesSixSignificantDigits)
{
    struct Case {
        float value;
        const char* expected;
    };
    const Case cases[] = {
        {-15.0f, "-15"}, {0.5f, "0.5"}, {1.0f / 3.0f, "0.333333"}, {2.50f, "2.5"},
        {1234567.0f, "1.23457e+06"}, {0.00001f, "1e-05"}, {0.0f, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(floatToString(c.value), c.expected) << c.value;
    }
}

}  // namespace
