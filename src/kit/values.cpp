#include "kit/values.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <system_error>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What stands between two numbers of a value.
bool isSpace(ValueForm form, char c) { return isBlank(c) || (form == ValueForm::X3D && c == ','); }

bool canBeginNumber(char c) { return isDigit(c) || c == '+' || c == '-' || c == '.'; }

// A value text read number after number in the "C" notation, as a classic-locale
// input stream reads it: a failed read fails every later one, and a number that ends
// exactly at the end of the text uses it up. Read by hand, since the readers meet
// millions of numbers and a stream costs far more than the digits.
struct ValueCursor {
    const char* at = "";
    ValueForm form = ValueForm::Plain;
    bool failed = false;
    bool usedUp = false;
};

ValueCursor openValue(const char* text, ValueForm form)
{
    ValueCursor cursor;
    cursor.at = text ? text : "";
    cursor.form = form;
    return cursor;
}

// Skips white space; false, with the cursor failed, when nothing is left.
bool startNumber(ValueCursor& cursor)
{
    if (cursor.failed || cursor.usedUp) {
        cursor.failed = true;
        return false;
    }
    while (isSpace(cursor.form, *cursor.at)) {
        ++cursor.at;
    }
    if (*cursor.at == '\0') {
        cursor.failed = true;
        cursor.usedUp = true;
        return false;
    }
    return true;
}

bool readInt(ValueCursor& cursor, int& target)
{
    if (!startNumber(cursor)) {
        return false;
    }
    const char* c = cursor.at;
    const bool negative = *c == '-';
    if (*c == '+' || *c == '-') {
        ++c;
    }
    if (!isDigit(*c)) {
        cursor.failed = true;
        return false;
    }
    // One past the int range in either direction, so the sum never overflows.
    constexpr long long kBeyond = 1LL + std::numeric_limits<int>::max() + 1LL;
    long long magnitude = 0;
    for (; isDigit(*c); ++c) {
        if (magnitude < kBeyond) {
            magnitude = magnitude * 10 + (*c - '0');
        }
    }
    cursor.at = c;
    const long long value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        cursor.failed = true;
        return false;
    }
    target = int(value);
    cursor.usedUp = *c == '\0';
    return true;
}

// The end of the float that begins at `c` (sign, digits with at most one point,
// then an exponent only when it has digits); `c` itself when no digit is there.
const char* floatEnd(const char* c)
{
    const char* start = c;
    if (*c == '+' || *c == '-') {
        ++c;
    }
    int digits = 0;
    for (; isDigit(*c); ++c) {
        ++digits;
    }
    if (*c == '.') {
        ++c;
        for (; isDigit(*c); ++c) {
            ++digits;
        }
    }
    if (digits == 0) {
        return start;
    }
    if (*c == 'e' || *c == 'E') {
        const char* exponent = c + 1;
        if (*exponent == '+' || *exponent == '-') {
            ++exponent;
        }
        if (isDigit(*exponent)) {
            for (c = exponent; isDigit(*c); ++c) {
            }
        }
    }
    return c;
}

// A number below double's normal range, or one that rounds to zero, underflows in
// the "C" notation, which makes it a failed read like an overflow.
bool underflows(const char* begin, const char* end, double value)
{
    if (value != 0.0) {
        return std::fabs(value) < std::numeric_limits<double>::min();
    }
    for (const char* c = begin; c != end && *c != 'e' && *c != 'E'; ++c) {
        if (*c >= '1' && *c <= '9') {
            return true;
        }
    }
    return false;
}

// Rounds to nearest as the hardware does, but without the out-of-range cast: from
// half a step above the largest float on, the value is an infinity.
float narrowToFloat(double value)
{
    constexpr double kFirstInfinite = 0x1.ffffffp127;
    if (value >= kFirstInfinite) {
        return std::numeric_limits<float>::infinity();
    }
    if (value <= -kFirstInfinite) {
        return -std::numeric_limits<float>::infinity();
    }
    return float(value);
}

// Digits are converted in double precision, then narrowed.
bool readFloat(ValueCursor& cursor, float& target)
{
    if (!startNumber(cursor)) {
        return false;
    }
    const char* begin = cursor.at;
    const char* end = floatEnd(begin);
    if (end == begin) {
        cursor.failed = true;
        return false;
    }
    // from_chars takes no plus sign.
    const char* digits = *begin == '+' ? begin + 1 : begin;
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(digits, end, value, std::chars_format::general);
    cursor.at = end;
    if (result.ec != std::errc() || result.ptr != end || std::isinf(value) || underflows(begin, end, value)) {
        cursor.failed = true;
        return false;
    }
    target = narrowToFloat(value);
    cursor.usedUp = *end == '\0';
    return true;
}

// The next non-blank character, whatever it is; in the X3D form none where the next
// group already begins. False when the text is used up.
bool readSeparator(ValueCursor& cursor)
{
    if (cursor.usedUp) {
        return false;
    }
    if (!startNumber(cursor)) {
        return false;
    }
    if (cursor.form == ValueForm::X3D && canBeginNumber(*cursor.at)) {
        return true;
    }
    ++cursor.at;
    return true;
}

// The runs of non-blank characters: as many numbers as a well-formed list holds, so
// that long lists are allocated once.
size_t countRuns(const char* text, ValueForm form)
{
    size_t runs = 0;
    bool inRun = false;
    for (const char* c = text ? text : ""; *c; ++c) {
        const bool blank = isSpace(form, *c);
        runs += !blank && !inRun;
        inRun = !blank;
    }
    return runs;
}

// Appends a group of N floats for every group read; `add` makes the list entry.
template <int N, typename Add>
void parseGroups(const char* text, ValueForm form, Add add)
{
    ValueCursor cursor = openValue(text, form);
    while (true) {
        float group[N] = {};
        for (int i = 0; i < N; ++i) {
            if (!readFloat(cursor, group[i])) {
                return;
            }
        }
        add(group);
        if (!readSeparator(cursor)) {
            return;
        }
    }
}

}  // namespace

void parseBool(const char* text, bool& target) { target = text && std::strcmp(text, "true") == 0; }

void parseString(const char* text, std::string& target) { target = text ? text : ""; }

void parseInt(const char* text, int& target, ValueForm form)
{
    ValueCursor cursor = openValue(text, form);
    readInt(cursor, target);
}

void parseFloat(const char* text, float& target, ValueForm form)
{
    ValueCursor cursor = openValue(text, form);
    readFloat(cursor, target);
}

void parseFloat2(const char* text, float& a, float& b, ValueForm form)
{
    ValueCursor cursor = openValue(text, form);
    readFloat(cursor, a) && readFloat(cursor, b);
}

void parseFloat3(const char* text, float& x, float& y, float& z, ValueForm form)
{
    ValueCursor cursor = openValue(text, form);
    readFloat(cursor, x) && readFloat(cursor, y) && readFloat(cursor, z);
}

void parseFloat4(const char* text, float& x, float& y, float& z, float& w, ValueForm form)
{
    ValueCursor cursor = openValue(text, form);
    readFloat(cursor, x) && readFloat(cursor, y) && readFloat(cursor, z) && readFloat(cursor, w);
}

void parseIntList(const char* text, std::vector<int>& list, ValueForm form)
{
    list.reserve(list.size() + countRuns(text, form));
    ValueCursor cursor = openValue(text, form);
    int value = 0;
    while (readInt(cursor, value)) {
        list.push_back(value);
        if (cursor.usedUp) {
            return;
        }
    }
}

void parseFloatList(const char* text, std::vector<float>& list, ValueForm form)
{
    ValueCursor cursor = openValue(text, form);
    float value = 0.0f;
    while (readFloat(cursor, value)) {
        list.push_back(value);
        if (cursor.usedUp) {
            return;
        }
    }
}

void parseVec2List(const char* text, std::vector<Vec2f*>& list, ValueForm form)
{
    parseGroups<2>(text, form, [&list](const float* g) { list.push_back(new Vec2f(g[0], g[1])); });
}

void parseVec3List(const char* text, std::vector<Vec3f*>& list, ValueForm form)
{
    parseGroups<3>(text, form, [&list](const float* g) { list.push_back(new Vec3f(g[0], g[1], g[2])); });
}

void parseVec2List(const char* text, std::vector<Vec2f>& list, ValueForm form)
{
    list.reserve(list.size() + countRuns(text, form) / 2);
    parseGroups<2>(text, form, [&list](const float* g) { list.emplace_back(g[0], g[1]); });
}

void parseVec3List(const char* text, std::vector<Vec3f>& list, ValueForm form)
{
    list.reserve(list.size() + countRuns(text, form) / 3);
    parseGroups<3>(text, form, [&list](const float* g) { list.emplace_back(g[0], g[1], g[2]); });
}

std::string floatToString(float value)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}

std::string xmlEscape(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '"': escaped += "&quot;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '&': escaped += "&amp;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}
