#include "kit/values.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>

namespace {

// Numbers are read in the "C" notation whatever the user's locale.
std::istringstream openValue(const char* text)
{
    std::istringstream stream(text ? text : "");
    stream.imbue(std::locale::classic());
    return stream;
}

bool readInt(std::istringstream& stream, int& target)
{
    int value = 0;
    if (!(stream >> value)) {
        return false;
    }
    target = value;
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The stream takes a number below double's normal range, or one that rounds to zero,
// as read; the "C" notation calls it an underflow and the read fails.
bool underflows(const char* number, double value)
{
    if (value != 0.0) {
        return std::fabs(value) < std::numeric_limits<double>::min();
    }
    const char* c = number;
    while (isBlank(*c)) {
        ++c;
    }
    if (*c == '+' || *c == '-') {
        ++c;
    }
    for (; (*c >= '0' && *c <= '9') || *c == '.'; ++c) {
        if (*c != '0' && *c != '.') {
            return true;
        }
    }
    return false;
}

// Digits are converted in double precision, then narrowed. `text` is what the
// stream was opened on.
bool readFloat(std::istringstream& stream, const char* text, float& target)
{
    if (!stream.good()) {
        stream.setstate(std::ios::failbit);
        return false;
    }
    const std::streamoff start = stream.tellg();
    double value = 0.0;
    if (!(stream >> value)) {
        return false;
    }
    if (underflows(text + start, value)) {
        stream.setstate(std::ios::failbit);
        return false;
    }
    target = float(value);
    return true;
}

// The next non-blank character, whatever it is; false when the text is used up.
bool readSeparator(std::istringstream& stream)
{
    if (stream.eof()) {
        return false;
    }
    char separator = 0;
    return bool(stream >> separator);
}

template <typename Vec, int N>
void parseVecList(const char* text, std::vector<Vec*>& list)
{
    std::istringstream stream = openValue(text);
    while (true) {
        float group[N] = {};
        for (int i = 0; i < N; ++i) {
            if (!readFloat(stream, text, group[i])) {
                return;
            }
        }
        Vec* vector = new Vec();
        for (int i = 0; i < N; ++i) {
            (*vector)[i] = group[i];
        }
        list.push_back(vector);
        if (!readSeparator(stream)) {
            return;
        }
    }
}

}  // namespace

void parseBool(const char* text, bool& target) { target = text && std::strcmp(text, "true") == 0; }

void parseString(const char* text, std::string& target) { target = text ? text : ""; }

void parseInt(const char* text, int& target)
{
    std::istringstream stream = openValue(text);
    readInt(stream, target);
}

void parseFloat(const char* text, float& target)
{
    std::istringstream stream = openValue(text);
    readFloat(stream, text, target);
}

void parseFloat2(const char* text, float& a, float& b)
{
    std::istringstream stream = openValue(text);
    readFloat(stream, text, a) && readFloat(stream, text, b);
}

void parseFloat3(const char* text, float& x, float& y, float& z)
{
    std::istringstream stream = openValue(text);
    readFloat(stream, text, x) && readFloat(stream, text, y) && readFloat(stream, text, z);
}

void parseFloat4(const char* text, float& x, float& y, float& z, float& w)
{
    std::istringstream stream = openValue(text);
    readFloat(stream, text, x) && readFloat(stream, text, y) && readFloat(stream, text, z) &&
        readFloat(stream, text, w);
}

void parseIntList(const char* text, std::vector<int>& list)
{
    std::istringstream stream = openValue(text);
    int value = 0;
    while (readInt(stream, value)) {
        list.push_back(value);
        if (stream.eof()) {
            return;
        }
    }
}

void parseFloatList(const char* text, std::vector<float>& list)
{
    std::istringstream stream = openValue(text);
    float value = 0.0f;
    while (readFloat(stream, text, value)) {
        list.push_back(value);
        if (stream.eof()) {
            return;
        }
    }
}

void parseVec2List(const char* text, std::vector<Vec2f*>& list) { parseVecList<Vec2f, 2>(text, list); }

void parseVec3List(const char* text, std::vector<Vec3f*>& list) { parseVecList<Vec3f, 3>(text, list); }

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
