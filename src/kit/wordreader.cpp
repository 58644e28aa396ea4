#include "kit/wordreader.h"

#include <algorithm>

namespace {

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

bool WordReader::skipBlanks()
{
    int c = 0;
    while ((c = std::getc(file)) != EOF) {
        if (!isBlank(c)) {
            std::ungetc(c, file);
            return true;
        }
        if (c == '\n') {
            ++line;
        }
    }
    return false;
}

bool WordReader::appendWord(std::string& out)
{
    if (lineStarts.empty() || lineStarts.back().second != line) {
        lineStarts.emplace_back(streamOffset, line);
    }
    const size_t before = out.size();
    int c = 0;
    while ((c = std::getc(file)) != EOF && !isBlank(c)) {
        out.push_back(char(c));
    }
    if (c != EOF) {
        std::ungetc(c, file);
    }
    out.push_back(' ');
    streamOffset += (long long)(out.size() - before);
    return c == EOF;
}

void WordReader::appendBlank(std::string& out)
{
    out.push_back(' ');
    streamOffset += 1;
}

int WordReader::lineAt(long long offset) const
{
    // The last line start at or before the offset.
    const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset,
                                        [](long long value, const std::pair<long long, int>& start) {
                                            return value < start.first;
                                        });
    return after == lineStarts.begin() ? 1 : std::prev(after)->second;
}
