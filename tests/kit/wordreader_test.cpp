#include <gtest/gtest.h>

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kit/wordreader.h"

namespace {

std::string writeTempFile(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The X3D reader's feed: chunks of at most `limit` bytes of words.
struct ChunkFeed {
    FILE* file = nullptr;
    WordReader reader;
    XML_Parser parser = XML_ParserCreate(nullptr);
    size_t largestChunk = 0;
    size_t largestLineTable = 0;

    explicit ChunkFeed(const std::string& path) : file(std::fopen(path.c_str(), "r")) { reader.file = file; }
    ~ChunkFeed()
    {
        XML_ParserFree(parser);
        if (file) {
            std::fclose(file);
        }
    }

    // The text the parser saw, up to an error, whose line goes to `errorLine`.
    std::string run(size_t limit, int& errorLine)
    {
        std::string seen;
        std::vector<char> chunk(limit);
        bool atEnd = !reader.skipBlanks();
        errorLine = 0;
        do {
            const size_t used = reader.putWords(chunk.data(), limit, atEnd);
            largestChunk = std::max(largestChunk, used);
            seen.append(chunk.data(), used);
            if (XML_Parse(parser, chunk.data(), int(used), atEnd) == XML_STATUS_ERROR) {
                errorLine = reader.lineAt((long long)XML_GetCurrentByteIndex(parser));
                return seen;
            }
            reader.forgetHandledLines(parser);
            largestLineTable = std::max(largestLineTable, reader.lineStarts.size());
        } while (!atEnd);
        return seen;
    }
};

TEST(WordReader, RunsOfWhiteSpaceBecomeOneBlank)
{
    ChunkFeed feed(writeTempFile("blanks.xml", "  <a\tb='1   2\n\r\n3'\f/>\n\n"));
    int errorLine = 0;
    EXPECT_EQ(feed.run(1000, errorLine), "<a b='1 2 3' /> ");
    EXPECT_EQ(errorLine, 0);
}

// A file without white space is one word: it reaches the parser whole, in pieces no
// larger than asked, and nothing grows with it.
TEST(WordReader, AWordOfAnyLengthComesInBoundedPieces)
{
    const std::string value(3 * 1000 * 1000 + 7, 'v');
    const std::string text = "<a\nb='" + value + "'/>";
    ChunkFeed feed(writeTempFile("oneword.xml", text));
    int errorLine = 0;
    const std::string seen = feed.run(4096, errorLine);
    EXPECT_EQ(errorLine, 0);
    EXPECT_EQ(seen, "<a b='" + value + "'/> ");
    EXPECT_LE(feed.largestChunk, 4096u);
    EXPECT_LE(feed.reader.block.capacity(), 64u * 1024);
    EXPECT_LE(feed.largestLineTable, 2u);
}

// Lines are remembered only for markup the parser has not finished, so a file of
// many lines keeps a short table, and errors still name their file line.
TEST(WordReader, ErrorLinesStayExactWhileOldLinesAreForgotten)
{
    std::string manyLines = "<r>\n";
    for (int i = 0; i < 20000; ++i) {
        manyLines += "<e a='" + std::to_string(i) + "'/>\n";
    }
    {
        ChunkFeed feed(writeTempFile("many.xml", manyLines + "</r>\n"));
        int errorLine = 0;
        feed.run(1000, errorLine);
        EXPECT_EQ(errorLine, 0);
        EXPECT_LT(feed.largestLineTable, 200u);
    }

    struct Case {
        const char* name;
        std::string text;
        int line;  // expected error line
    };
    std::string longValue;
    for (int i = 0; i < 30000; ++i) {
        longValue += std::to_string(i) + (i % 10 == 9 ? "\n" : " ");
    }
    const int valueLines = 3000;
    const Case cases[] = {
        // The parser stops at the start of markup left open; it began many chunks ago.
        {"unclosed value", manyLines + "<e\n  a='" + longValue, 20002},
        {"bad character deep in a value", manyLines + "<e a='" + longValue + "<'/>", 20002 + valueLines},
        {"mismatched tag", manyLines + "\n\n</x>\n", 20004},
        // At the end of the file the error is on the line where the file ends.
        {"element left open", manyLines + "\n\n", 20004},
        {"empty file", "", 1},
        {"only line ends", "\n\n\n", 4},
        {"open without a final line end", "<r>\n<e/>", 2},
    };
    for (const Case& c : cases) {
        ChunkFeed feed(writeTempFile("error.xml", c.text));
        int errorLine = 0;
        feed.run(1000, errorLine);
        EXPECT_EQ(errorLine, c.line) << c.name;
    }
}

}  // namespace
