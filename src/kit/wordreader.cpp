#include "kit/wordreader.h"

#include <algorithm>
#include <cstring>

#include "kit/fatal.h"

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

bool WordReader::feedChunk(XML_Parser parser, bool& atEnd, size_t smallest)
{
    // One byte of a chunk stays free for the blank after a word, so a smaller one
    // could never take a byte of a word.
    const size_t least = std::max<size_t>(smallest, 2);
    const size_t held = size_t(std::max<long long>(heldBytes, 0));
    const size_t chunkBytes = std::max(least, std::min(held, kLargestChunkBytes));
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
        heldBytes = 0;
        return;
    }
    heldBytes = streamOffset - offset;
    // Keeps the line start that covers the offset.
    const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset,
                                        [](long long value, const std::pair<long long, int>& start) {
                                            return value < start.first;
                                        });
    if (after - lineStarts.begin() > 1) {
        lineStarts.erase(lineStarts.begin(), std::prev(after));
    }
}

bool parseWords(XML_Parser parser, FILE* file, int& errorLine, size_t smallestChunk)
{
    WordReader reader;
    reader.file = file;
    bool atEnd = !reader.skipBlanks();
    do {
        if (!reader.feedChunk(parser, atEnd, smallestChunk)) {
            if (XML_GetErrorCode(parser) == XML_ERROR_NO_MEMORY) {
                outOfMemoryExit();
            }
            errorLine = reader.lineAt((long long)XML_GetCurrentByteIndex(parser));
            return false;
        }
    } while (!atEnd);
    return true;
}
