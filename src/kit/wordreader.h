// Reads a text file as blank-separated words for an XML parser, which then never sees
// the file's own white space; remembers the file line of every word, since the parser
// cannot count lines itself.
#pragma once

#include <expat.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct WordReader {
    FILE* file = nullptr;
    int line = 1;
    // Parser stream offset of the next word, counted over everything handed out.
    long long streamOffset = 0;
    // Stream offsets where a new file line starts, with that line.
    std::vector<std::pair<long long, int>> lineStarts;

    // Skips white space; false at the end of the file.
    bool skipBlanks();
    // Appends the next word and one blank; true when the file ended right after the word.
    bool appendWord(std::string& out);
    // Appends a lone blank, as the last piece of a file that ends in white space.
    void appendBlank(std::string& out);
    // The file line of the word at a stream offset.
    int lineAt(long long offset) const;
};

// Hands a piece of words to the parser, in parts when it is longer than XML_Parse's
// int length can say; `final` marks the last piece of the file. False on a parse error.
bool feedParser(XML_Parser parser, const std::string& piece, bool final);
