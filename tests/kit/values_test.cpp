/*
 * Tests the text-to-value readers and floatToString. Each target starts at a sentinel no case
 * expects, so a read that fails and leaves its target alone can be told apart from one that stores
 * a value. Each reader is run in the plain form and in the X3D form, where commas count as white
 * space. Numbers are read in classic notation whatever the global locale. The list and tuple
 * readers fill targets in order and stop at the first text they cannot read.
 */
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

// Sentinels: an expected value equal to these means the reader must not have written its target.
constexpr int kUntouchedInt = -999;
constexpr float kUntouched = -999.0f;
constexpr ValueForm kPlain = ValueForm::Plain;
constexpr ValueForm kX3D = ValueForm::X3D;

// Appended to failure messages so that a case run in both forms shows which form failed.
const char* formName(ValueForm form) { return form == kX3D ? " (X3D)" : " (plain)"; }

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
        // Starts at the opposite of the expected value, so a call that writes nothing fails every
        // case.
        bool target = !c.expected;
        parseBool(c.text, target);
        EXPECT_EQ(target, c.expected) << "'" << c.text << "'";
    }
}

TEST(ParseString, CopiesTheWholeTextAlsoWhenEmpty)
{
    // A non-empty start shows that an empty text still overwrites the target.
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
        // Defaults to plain, so only cases that name kX3D run in the X3D form.
        ValueForm form = kPlain;
    };
    // Reading stops at the first character that cannot continue a decimal integer. So "3.9" gives
    // 3, "0x1F" gives 0 (the x ends it) and "010" gives 10 rather than an octal value. Values
    // outside int, such as 4294967296, leave the target alone. A leading comma is junk in plain
    // form but white space in X3D form; a semicolon is junk in both forms.
    const Case cases[] = {
        {"42", 42}, {"  42xyz", 42}, {"+7", 7}, {"-7", -7}, {"3.9", 3}, {"0x1F", 0}, {"010", 10},
        {"abc", kUntouchedInt}, {"", kUntouchedInt}, {"4294967296", kUntouchedInt},
        {"-2147483649", kUntouchedInt}, {"2147483647", 2147483647},
        {", 42", kUntouchedInt},
        // X3D: a comma is white space.
        {", 42", 42, kX3D}, {",,-7,", -7, kX3D}, {",", kUntouchedInt, kX3D}, {";42", kUntouchedInt, kX3D},
    };
    for (const Case& c : cases) {
        int target = kUntouchedInt;
        parseInt(c.text, target, c.form);
        EXPECT_EQ(target, c.expected) << "'" << c.text << "'" << formName(c.form);
    }
}

TEST(ParseFloat, ReadsClassicNotationOrLeavesTheTarget)
{
    struct Case {
        const char* text;
        float expected;
    };
    // A value that double cannot hold, above ("1e400") or below ("1e-400", "-1e-310"), leaves the
    // target unchanged. An exponent marker with no digits after it ends the number before the
    // marker, so "1e" reads as 1.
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
    // "2e" gives 2 and then stops the list, so the 3 is never read. In the same way, parseFloat3
    // fills only x.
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
    // Texts that fit in double but exceed float become an infinity of the same sign. The largest
    // float is 2^128 - 2^104, and the halfway point to 2^128 is 2^128 - 2^103, about
    // 3.40282356779e38. So 3.4028235677e38 rounds down to the maximum, and 3.4028235678e38 rounds
    // up to infinity.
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
    // A fixed seed makes any failing text appear again on every run.
    std::mt19937 random(20240611);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    for (int i = 0; i < 20000; ++i) {
        // Each text is an optional minus sign, 0 to 11 integer digits, a point, 1 to 12 fraction
        // digits and, half the time, an exponent from -40 to 39.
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
        // The expected value is strtod's double narrowed to float, so parseFloat must match that
        // two-step rounding exactly.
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
    // std::locale::global returns the locale it replaces, which is put back at the end. Only
    // EXPECT checks come before that, so the restore always runs.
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
        ValueForm form = kPlain;
    };
    // In plain form a comma stops reading, so "1,2,3" fills only x. A double underflow stops
    // reading just like junk. A second decimal point begins a new number, so "0..5" reads as 0 and
    // then .5.
    const Case cases[] = {
        {"1 2", 1, 2, kUntouched},
        {"1 2 3 4", 1, 2, 3},
        {"1,2,3", 1, kUntouched, kUntouched},
        {"1 x 3", 1, kUntouched, kUntouched},
        {"0 1e-400 3", 0, kUntouched, kUntouched},
        // A second decimal point begins the next number.
        {"0..5 1", 0, 0.5f, 1},
        {".0.48 1", 0, 0.48f, 1},
        // X3D: a comma is white space, also next to blanks, doubled or at either end.
        {"1,0,0", 1, 0, 0, kX3D},
        {"1, 0 ,0", 1, 0, 0, kX3D},
        {",1,,0,0,", 1, 0, 0, kX3D},
        {"1;0;0", 1, kUntouched, kUntouched, kX3D},
        {"1 2", 1, 2, kUntouched, kX3D},
        {"0..5 1", 0, 0.5f, 1, kX3D},
    };
    for (const Case& c : cases) {
        float x = kUntouched, y = kUntouched, z = kUntouched;
        parseFloat3(c.text, x, y, z, c.form);
        EXPECT_FLOAT_EQ(x, c.x) << "'" << c.text << "'" << formName(c.form);
        EXPECT_FLOAT_EQ(y, c.y) << "'" << c.text << "'" << formName(c.form);
        EXPECT_FLOAT_EQ(z, c.z) << "'" << c.text << "'" << formName(c.form);
    }
    // Any starting values are fine here, because each call is expected to overwrite all four
    // targets.
    float a = 0, b = 0, r = 0, angle = 0;
    parseFloat4("0 1 0 90", a, b, r, angle);
    EXPECT_EQ(std::vector<float>({a, b, r, angle}), std::vector<float>({0, 1, 0, 90}));
    parseFloat4("1,0,0,45", a, b, r, angle, kX3D);
    EXPECT_EQ(std::vector<float>({a, b, r, angle}), std::vector<float>({1, 0, 0, 45}));
    float first = kUntouched, second = kUntouched;
    // A text with fewer numbers than targets leaves the remaining targets as they were.
    parseFloat2("2.5", first, second);
    EXPECT_FLOAT_EQ(first, 2.5f);
    EXPECT_FLOAT_EQ(second, kUntouched);
    parseFloat2("0.5,-1", first, second, kX3D);
    EXPECT_FLOAT_EQ(first, 0.5f);
    EXPECT_FLOAT_EQ(second, -1.0f);
    float one = kUntouched;
    parseFloat(" ,2.5", one, kX3D);
    EXPECT_FLOAT_EQ(one, 2.5f);
}

TEST(ParseIntList, AppendsUntilTheFirstNonNumber)
{
    struct Case {
        const char* text;
        std::vector<int> expected;
        ValueForm form = kPlain;
    };
    // A plain list ends at the first comma, after the number in front of it. So "-1," still
    // appends -1 and then stops.
    const Case cases[] = {
        {"0 1 2 -1 3 4 5 -1", {0, 1, 2, -1, 3, 4, 5, -1}},
        {"0 1 2 -1 ", {0, 1, 2, -1}},
        {"0,1,2", {0}},
        {"0 1 2 -1, 3 4 5 -1,", {0, 1, 2, -1}},
        {"", {}},
        {"   ", {}},
        // X3D: commas are white space, as older exporters write index lists.
        {"0 1 2 -1, 3 4 5 -1,", {0, 1, 2, -1, 3, 4, 5, -1}, kX3D},
        {"0,1,2", {0, 1, 2}, kX3D},
        {"0 1 2 -1 3 4 5 -1", {0, 1, 2, -1, 3, 4, 5, -1}, kX3D},
        {" , ,", {}, kX3D},
        {"0 1;2", {0, 1}, kX3D},
    };
    for (const Case& c : cases) {
        std::vector<int> list;
        parseIntList(c.text, list, c.form);
        EXPECT_EQ(list, c.expected) << "'" << c.text << "'" << formName(c.form);
    }
}

TEST(ParseIntList, AppendsAfterWhatTheListHolds)
{
    // The reader appends and does not clear, so the second call adds to the first call's results.
    std::vector<int> list;
    parseIntList("1 2", list);
    parseIntList("3", list);
    EXPECT_EQ(list, std::vector<int>({1, 2, 3}));
}

TEST(ParseFloatList, AppendsEveryFloat)
{
    struct Case {
        const char* text;
        std::vector<float> expected;
        ValueForm form = kPlain;
    };
    // "1.2.3" reads 1.2 and then .3. The second point begins the next number.
    const Case cases[] = {
        {"0.1 0.2 0.3 x 4", {0.1f, 0.2f, 0.3f}},
        // A second decimal point ends a number and begins the next.
        {"0..5", {0.0f, 0.5f}},
        {".0.48", {0.0f, 0.48f}},
        {"1.2.3", {1.2f, 0.3f}},
        {"0.1,0.2", {0.1f}},
        {"0.1,0.2, 0.3", {0.1f, 0.2f, 0.3f}, kX3D},
        {".0.48", {0.0f, 0.48f}, kX3D},
    };
    for (const Case& c : cases) {
        std::vector<float> list;
        parseFloatList(c.text, list, c.form);
        EXPECT_EQ(list, c.expected) << "'" << c.text << "'" << formName(c.form);
    }
}

// Flattens triples into one float sequence so a whole list can be compared in a single
// expectation.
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
        ValueForm form = kPlain;
    };
    // In plain form, after each triple and any blanks, exactly one character is taken as a
    // separator. In "0 0 0 -1 2 3" the minus sign is taken, which gives 1 2 3. In "0 0 0 1 1 1"
    // the first 1 is taken, only two numbers remain, and the short triple is dropped.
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
        {"0..5 1, 2 3 4", {0, 0.5f, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<Vec3f*> list;
        parseVec3List(c.text, list, c.form);
        EXPECT_EQ(flatten(list), c.expected) << "'" << c.text << "'" << formName(c.form);
    }
}

// X3D's lists: white space alone between triples, or commas anywhere; a separator
// character is taken only where no number begins.
TEST(ParseVec3List, X3DFormTakesASeparatorOnlyWhereNoNumberBegins)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<float> expected;
    };
    // Doubled separators end the list, as do triples left short. Commas alone give an empty list.
    const Case cases[] = {
        {"SignAfterBlank", "0 0 0 -1 2 3", {0, 0, 0, -1, 2, 3}},
        {"DigitAfterBlank", "0 0 0 1 1 1", {0, 0, 0, 1, 1, 1}},
        {"PointAfterBlank", "0 0 0 .5 1 1", {0, 0, 0, 0.5f, 1, 1}},
        {"PlusAfterBlank", "0 0 0 +2 1 1", {0, 0, 0, 2, 1, 1}},
        {"CommaAfterEveryTriple", "0 0 0, 1 0 0, 1 1 0", {0, 0, 0, 1, 0, 0, 1, 1, 0}},
        {"CommaAfterTheLast", "0 0 0, 1 0 0,", {0, 0, 0, 1, 0, 0}},
        {"CommaBeforeBlank", "0 0 0 , 1 0 0", {0, 0, 0, 1, 0, 0}},
        {"SemicolonSeparator", "0 0 0;1 0 0", {0, 0, 0, 1, 0, 0}},
        {"SemicolonBeforeSign", "0 0 0 ;-1 0 0", {0, 0, 0, -1, 0, 0}},
        {"CommasOnly", "0,0,0,-1,2,3", {0, 0, 0, -1, 2, 3}},
        {"CommaInsideTriples", "1, 2, 3, 4, 5, 6", {1, 2, 3, 4, 5, 6}},
        {"TwoSeparators", "0 0 0;;1 0 0", {0, 0, 0}},
        {"ShortLastTriple", "0 0 0 1 0", {0, 0, 0}},
        {"Empty", "", {}},
        {"CommasAlone", " , ", {}},
        {"SecondDecimalPoint", "0..5 1 .0.48 2", {0, 0.5f, 1, 0, 0.48f, 2}},
    };
    // Both overloads, the one filling pointers and the one filling values, must agree element by
    // element.
    for (const Case& c : cases) {
        std::vector<Vec3f*> pointers;
        parseVec3List(c.text, pointers, kX3D);
        EXPECT_EQ(flatten(pointers), c.expected) << c.name << ": '" << c.text << "'";
        std::vector<Vec3f> values;
        parseVec3List(c.text, values, kX3D);
        // ASSERT rather than EXPECT, so the loop below never indexes past the shorter list.
        ASSERT_EQ(values.size(), pointers.size()) << c.name;
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i], *pointers[i]) << c.name << " " << i;
        }
    }
}

TEST(ParseVec2List, ReadsPairs)
{
    struct Case {
        const char* text;
        size_t count;
        ValueForm form = kPlain;
    };
    // Plain "0 0 1 0 1 1" gives two pairs because each blank-then-digit after a pair loses its
    // digit as a separator. X3D takes all three pairs.
    const Case cases[] = {
        {"0 0, 1 0, 1 1", 3}, {"0.5 0.5", 1}, {"0.5", 0}, {"0 0 1 0 1 1", 2},
        {"0 0 1 0 1 1", 3, kX3D}, {"0,0,1,0", 2, kX3D}, {"0 0, 1 0, 1 1,", 3, kX3D}, {"0.5", 0, kX3D},
    };
    for (const Case& c : cases) {
        std::vector<Vec2f*> list;
        parseVec2List(c.text, list, c.form);
        EXPECT_EQ(list.size(), c.count) << "'" << c.text << "'" << formName(c.form);
    }
    std::vector<Vec2f> values;
    parseVec2List("0.25 0.75 -1 0", values, kX3D);
    EXPECT_EQ(values, (std::vector<Vec2f>{{0.25f, 0.75f}, {-1.0f, 0.0f}}));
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
    // Six significant digits: 1234567 rounds to 1.23457 and switches to exponent form, and
    // trailing zeros are dropped, as in 2.5.
    const Case cases[] = {
        {-15.0f, "-15"}, {0.5f, "0.5"}, {1.0f / 3.0f, "0.333333"}, {2.50f, "2.5"},
        {1234567.0f, "1.23457e+06"}, {0.00001f, "1e-05"}, {0.0f, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(floatToString(c.value), c.expected) << c.value;
    }
}

}  // namespace
