// The feed of both XML readers: a text file read as blank-separated words and written
// straight into the parser's buffer in large chunks, so the parser never sees the
// file's own white space; remembers the file line of the words the parser may still
// report, since it cannot count lines itself. Memory stays bounded whatever the file
// holds: a word longer than a chunk is handed out in parts.
#pragma once

#include <expat.h>

#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

// The parser rescans markup that a chunk leaves unfinished from its start with every
// later chunk, so a chunk is large and, while the parser holds unfinished markup,
// as large as what it holds: a token then costs a few scans of its own length
// however long it is. The largest chunk bounds the extra memory for a huge token.
constexpr size_t kSmallestChunkBytes = 1000000;
constexpr size_t kLargestChunkBytes = size_t(64) << 20;

struct WordReader {
    FILE* file = nullptr;
    int line = 1;  // the file line of the next byte to read
    // Parser stream offset of the next byte handed out, counted over everything.
    long long streamOffset = 0;
    // Stream offsets where a new file line starts, with that line; only from the
    // oldest offset the parser may still report on.
    std::vector<std::pair<long long, int>> lineStarts;
    // Bytes read from the file and not yet looked at.
    std::vector<char> block;
    size_t blockAt = 0;
    bool midWord = false;    // the last piece ended inside a word
    bool fileEnded = false;  // the file has no more bytes
    // Bytes of unfinished markup the parser held after the last chunk.
    long long heldBytes = 0;

    // Skips white space; false at the end of the file.
    bool skipBlanks();
    // Writes whole words, each with its blank, into `out` until `room` bytes are used
    // or the file is at its end, which sets `atEnd` (start it from skipBlanks); a word
    // that does not fit is split. Gives the bytes written.
    size_t putWords(char* out, size_t room, bool& atEnd);
    // Hands the parser its next chunk, written straight into its buffer: at least
    // `smallest` bytes (2 or more), as many as the parser holds unfinished when that
    // is more, at most kLargestChunkBytes. The last chunk, when `atEnd` becomes true,
    // is marked final. False on a parse error or when a handler stopped the parser.
    bool feedChunk(XML_Parser parser, bool& atEnd, size_t smallest = kSmallestChunkBytes);
    // The file line of the byte at a stream offset; the end of everything handed out
    // is where the file ends.
    int lineAt(long long offset) const;
    // Forgets the lines of what the parser has finished with: it reports no error
    // before its present position any more.
    void forgetHandledLines(XML_Parser parser);

private:
    // -1 at the end of the file.
    int peek();
    void noteLineStart();
    // How many bytes of the word at the read position the block holds, at most `room`.
    size_t wordBytesInBlock(size_t room);
};

// Parses the whole file with the parser, chunk by chunk. False on a parse error or
// when a handler stopped the parser, with the file line where the parser stopped in
// `errorLine`. A parser that runs out of memory ends the process through
// outOfMemoryExit.
bool parseWords(XML_Parser parser, FILE* file, int& errorLine, size_t smallestChunk = kSmallestChunkBytes);
