#include "kit/wordreader.h"

#include <algorithm>

namespace {

// Bytes read from the file at a time.
constexpr size_t kBlockBytes = 64 * 1024;

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

int WordReader::peek()
{
    if (blockAt == block.size()) {
        block.resize(kBlockBytes);
        const size_t count = file ? std::fread(block.data(), 1, kBlockBytes, file) : 0;
        block.resize(count);
        blockAt = 0;
        if (count == 0) {
            fileEnded = true;
            return -1;
        }
    }
    return (unsigned char)block[blockAt];
}

bool WordReader::skipBlanks()
{
    int c = 0;
    while ((c = peek()) != -1) {
        if (!isBlank(c)) {
            return true;
        }
        if (c == '\n') {
            ++line;
        }
        ++blockAt;
    }
    return false;
}

bool WordReader::appendWord(std::string& out, size_t limit)
{
    if (!midWord && (lineStarts.empty() || lineStarts.back().second != line)) {
        lineStarts.emplace_back(streamOffset, line);
    }
    const size_t before = out.size();
    while (out.size() < limit && peek() != -1) {
        // The word's bytes up to a blank, the end of the block or the limit, at once.
        const char* from = block.data() + blockAt;
        const size_t room = std::min(block.size() - blockAt, limit - out.size());
        size_t count = 0;
        while (count < room && !isBlank((unsigned char)from[count])) {
            ++count;
        }
        out.append(from, count);
        blockAt += count;
        if (count < room) {
            break;
        }
    }
    const int next = peek();
    midWord = next != -1 && !isBlank(next);
    if (!midWord) {
        out.push_back(' ');
    }
    streamOffset += (long long)(out.size() - before);
    return !midWord;
}

bool WordReader::atFileEnd() { return peek() == -1; }

void WordReader::appendBlank(std::string& out)
{
    out.push_back(' ');
    streamOffset += 1;
}

bool feedParser(XML_Parser parser, const std::string& piece, bool final, WordReader& reader)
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
    // After a piece is parsed, the parser's position is the start of the markup it
    // still holds unfinished; an error can only be found there or later.
    const long long held = (long long)XML_GetCurrentByteIndex(parser);
    if (held >= 0) {
        reader.forgetBefore(held);
    }
    return true;
}

int WordReader::lineAt(long long offset) const
{
    // The parser gives no offset when it never saw a byte.
    if ((offset < 0 || offset >= streamOffset) && fileEnded) {
        return line;
    }
    // The last line start at or before the offset.
    const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset,
                                        [](long long value, const std::pair<long long, int>& start) {
                                            return value < start.first;
                                        });
    if (after == lineStarts.begin()) {
        return lineStarts.empty() ? 1 : lineStarts.front().second;
    }
    return std::prev(after)->second;
}

void WordReader::forgetBefore(long long offset)
{
    // Keeps the line start that covers the offset.
    const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset,
                                        [](long long value, const std::pair<long long, int>& start) {
                                            return value < start.first;
                                        });
    if (after - lineStarts.begin() > 1) {
        lineStarts.erase(lineStarts.begin(), std::prev(after));
    }
}
