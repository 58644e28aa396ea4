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

bool feedParser(XML_Parser parser, const std::string& piece, bool final)
{
    constexpr size_t kLargestPart = size_t(1) << 30;
    size_t done = 0;
    do {
        const size_t part = std::min(piece.size() - done, kLargestPart);
        const bool last = final && done + part == piece.size();
        if (XML_Parse(parser, piece.data() + done, int(part), last) == XML_STATUS_ERROR) {
            return false;
        }
        done += part;
    } while (done < piece.size());
    return true;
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
