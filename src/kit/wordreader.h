// Reads a text file as blank-separated words for an XML parser, which then never sees
// the file's own white space; remembers the file line of the words the parser may
// still report, since it cannot count lines itself. Memory stays bounded whatever
// the file holds: a word longer than a piece is handed out in parts.
#pragma once

#include <expat.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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

    // Skips white space; false at the end of the file.
    bool skipBlanks();
    // Appends the next word, or the rest of the one begun, and one blank, but stops
    // with `out` at `limit` bytes; true when the word, blank included, was appended.
    bool appendWord(std::string& out, size_t limit);
    // Writes whole words, each with its blank, into `out` until `room` bytes are used
    // or the file is at its end, which sets `atEnd` (start it from skipBlanks); a word
    // that does not fit is split. Gives the bytes written.
    size_t putWords(char* out, size_t room, bool& atEnd);
    // Hands the parser the next chunk of at most `chunkBytes`, written straight into
    // its buffer; the last chunk, when `atEnd` becomes true, is marked final. False on
    // a parse error.
    bool feedChunk(XML_Parser parser, size_t chunkBytes, bool& atEnd);
    // True when nothing of the file is left to read.
    bool atFileEnd();
    // Appends a lone blank, as the last piece of a file that ends in white space.
    void appendBlank(std::string& out);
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

// Hands a piece of words to the parser, in parts when it is longer than XML_Parse's
// int length can say; `final` marks the last piece of the file. False on a parse error.
// After a piece the reader forgets the lines before what the parser still holds.
bool feedParser(XML_Parser parser, const std::string& piece, bool final, WordReader& reader);
