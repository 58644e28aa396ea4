#include "kit/wordreader.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes read from the file at a time.
constexpr size_t kBlockBytes = 64 * 1024;

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

int WordReader::peek()
{
    if (blockAt == block.size()) {
        if (fileEnded) {
            return -1;
        }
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

void WordReader::noteLineStart()
{
    if (!midWord && (lineStarts.empty() || lineStarts.back().second != line)) {
        lineStarts.emplace_back(streamOffset, line);
    }
}

size_t WordReader::wordBytesInBlock(size_t room)
{
    if (room == 0 || peek() == -1) {
        return 0;
    }
    const char* from = block.data() + blockAt;
    const size_t most = std::min(block.size() - blockAt, room);
    size_t count = 0;
    while (count < most && !isBlank((unsigned char)from[count])) {
        ++count;
    }
    return count;
}

bool WordReader::appendWord(std::string& out, size_t limit)
{
    noteLineStart();
    const size_t before = out.size();
    size_t count = 0;
    while (out.size() < limit && (count = wordBytesInBlock(limit - out.size())) > 0) {
        out.append(block.data() + blockAt, count);
        blockAt += count;
    }
    const int next = peek();
    midWord = next != -1 && !isBlank(next);
    if (!midWord) {
        out.push_back(' ');
    }
    streamOffset += (long long)(out.size() - before);
    return !midWord;
}

size_t WordReader::putWords(char* out, size_t room, bool& atEnd)
{
    size_t used = 0;
    while (!atEnd && used < room) {
        const size_t wordStart = used;
        noteLineStart();
        size_t count = 0;
        // One byte stays free for the blank after the word.
        while ((count = wordBytesInBlock(room - 1 - used)) > 0) {
            std::memcpy(out + used, block.data() + blockAt, count);
            used += count;
            blockAt += count;
        }
        const int next = peek();
        midWord = next != -1 && !isBlank(next);
        if (!midWord) {
            out[used++] = ' ';
        }
        // Line starts of later words are counted from here.
        streamOffset += (long long)(used - wordStart);
        if (midWord) {
            break;
        }
        atEnd = !skipBlanks();
    }
    return used;
}

bool WordReader::feedChunk(XML_Parser parser, size_t chunkBytes, bool& atEnd)
{
    void* buffer = XML_GetBuffer(parser, int(chunkBytes));
    if (!buffer) {
        return false;
    }
    const size_t used = putWords(static_cast<char*>(buffer), chunkBytes, atEnd);
    if (XML_ParseBuffer(parser, int(used), atEnd) == XML_STATUS_ERROR) {
        return false;
    }
    forgetHandledLines(parser);
    return true;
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
    reader.forgetHandledLines(parser);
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

void WordReader::forgetHandledLines(XML_Parser parser)
{
    // After a piece is parsed, the parser's position is the start of the markup it
    // still holds unfinished; an error can only be found there or later.
    const long long offset = (long long)XML_GetCurrentByteIndex(parser);
    if (offset < 0) {
        return;
    }
    // Keeps the line start that covers the offset.
    const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset,
                                        [](long long value, const std::pair<long long, int>& start) {
                                            return value < start.first;
                                        });
    if (after - lineStarts.begin() > 1) {
        lineStarts.erase(lineStarts.begin(), std::prev(after));
    }
}
