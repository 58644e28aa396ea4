#include <gtest/gtest.h>

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kit/fatal.h"
#include "kit/wordreader.h"
#include "support/testsupport.h"

namespace {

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

// The feed both readers use, with a smallest chunk of the test's choosing: what the
// parser reported, the bytes of each chunk and the longest line table.
struct ParserFeed {
    FILE* file = nullptr;
    WordReader reader;
    XML_Parser parser = XML_ParserCreate(nullptr);
    // Attribute values, then character data, as the parser reported them.
    std::string values;
    std::string characters;
    // Bytes of each chunk, and what the parser held unfinished after it.
    std::vector<long long> chunks;
    std::vector<long long> heldAfter;
    size_t largestLineTable = 0;

    explicit ParserFeed(const std::string& path) : file(std::fopen(path.c_str(), "r"))
    {
        reader.file = file;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, startElement, nullptr);
        XML_SetCharacterDataHandler(parser, characterData);
    }
    ~ParserFeed()
    {
        XML_ParserFree(parser);
        if (file) {
            std::fclose(file);
        }
    }

    static void startElement(void* user, const char*, const char** attributes)
    {
        for (int i = 0; attributes[i] != nullptr; i += 2) {
            static_cast<ParserFeed*>(user)->values += attributes[i + 1];
        }
    }
    static void characterData(void* user, const char* text, int length)
    {
        static_cast<ParserFeed*>(user)->characters.append(text, size_t(length));
    }

    // The file line of the parse error, 0 when there is none.
    int run(size_t smallest)
    {
        bool atEnd = !reader.skipBlanks();
        do {
            const long long before = reader.streamOffset;
            if (!reader.feedChunk(parser, atEnd, smallest)) {
                return reader.lineAt((long long)XML_GetCurrentByteIndex(parser));
            }
            chunks.push_back(reader.streamOffset - before);
            heldAfter.push_back(reader.heldBytes);
            largestLineTable = std::max(largestLineTable, reader.lineStarts.size());
        } while (!atEnd);
        return 0;
    }
};

// The file line of the parse error that the feed of both readers finds, 0 when there is none.
int errorLineOf(const std::string& path, size_t smallestChunk)
{
    FILE* file = std::fopen(path.c_str(), "r");
    XML_Parser parser = XML_ParserCreate(nullptr);
    int errorLine = 0;
    parseWords(parser, file, errorLine, smallestChunk);
    XML_ParserFree(parser);
    std::fclose(file);
    return errorLine;
}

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
        ParserFeed feed(writeTempFile("many.xml", manyLines + "</r>\n"));
        EXPECT_EQ(feed.run(1000), 0);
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
        EXPECT_EQ(errorLineOf(writeTempFile("error.xml", c.text), 1000), c.line) << c.name;
    }
}

// Every position of an error against the chunk ends: the error's line comes out the
// same whether the chunk ends before, inside or after the markup that holds it.
TEST(WordReader, ErrorLinesStayExactWhereverAChunkEnds)
{
    struct Case {
        const char* name;
        std::string error;  // from the start of a line; the error is on its last line
        int lines;          // lines it spans
    };
    const Case cases[] = {
        {"bad character in a value", "<e a='1 22<333'/>", 1},
        {"bad character lines after its tag began", "<e\na='1\n22\n333<'/>", 4},
        {"mismatched end tag", "</x>", 1},
        {"bad character in a word longer than a chunk", "<e a='" + std::string(100, 'w') + "<'/>", 1},
    };
    for (const Case& c : cases) {
        for (size_t chunk : {size_t(2), size_t(9), size_t(32)}) {
            for (int shift = 0; shift < 40; ++shift) {
                // The padding word moves the error by one byte a round.
                std::string text = "<r>\n<e a='" + std::string(size_t(1 + shift), 'p') + "'/>\n";
                for (int i = 0; i < 5; ++i) {
                    text += "<e a='1 2'/>\n";
                }
                const int line = 8 + c.lines - 1;
                ASSERT_EQ(errorLineOf(writeTempFile("moving.xml", text + c.error + "\n</r>\n"), chunk), line)
                    << c.name << ", chunks of " << chunk << ", shifted by " << shift;
            }
        }
    }
}

// The parser sees the file's words, each followed by one blank, whatever the chunk:
// a chunk may end inside a word, but the word reaches the parser unchanged.
TEST(WordReader, TheParserSeesEveryWordWholeWhateverTheChunk)
{
    std::string file = "<r a='";
    std::string words;
    const char* const blanks[] = {" ", "\n", "\t\t", "\r\n", "  \n "};
    for (int length = 1; length < 200; length += 7) {
        const std::string word(size_t(length), char('a' + length % 26));
        file += word + blanks[length % 5];
        words += word + " ";
    }
    const std::string longWord(10000, 'L');
    file += longWord + "'>\n" + words + longWord + "\n</r>\n";
    const std::string expectedValue = words + longWord;
    // The blank after the start tag is character data too.
    const std::string expectedCharacters = " " + words + longWord + " ";
    const std::string path = writeTempFile("words.xml", file);
    for (size_t chunk : {size_t(2), size_t(3), size_t(7), size_t(64), size_t(4096), kSmallestChunkBytes}) {
        ParserFeed feed(path);
        EXPECT_EQ(feed.run(chunk), 0) << "chunks of " << chunk;
        EXPECT_EQ(feed.values, expectedValue) << "chunks of " << chunk;
        EXPECT_EQ(feed.characters, expectedCharacters) << "chunks of " << chunk;
    }
}

// While the parser holds a token it has not finished, the next chunk is as large as
// what it holds, so a long token takes a few chunks, each scanning it once, not one
// per smallest chunk; after it the chunks are the smallest again.
TEST(WordReader, AnUnfinishedTokenGrowsTheChunk)
{
    std::string value;
    for (int i = 0; value.size() < 3000000; ++i) {
        value += std::to_string(i) + (i % 20 == 19 ? "\n" : " ");
    }
    std::string after;
    std::string afterValues;
    for (int i = 0; i < 2000; ++i) {
        after += "<e a='" + std::to_string(i) + "'/>\n";
        afterValues += std::to_string(i);
    }
    ParserFeed feed(writeTempFile("longtoken.xml", "<r>\n<e a='" + value + "'/>\n" + after + "</r>\n"));
    const size_t smallest = 1000;
    ASSERT_EQ(feed.run(smallest), 0);
    std::replace(value.begin(), value.end(), '\n', ' ');
    EXPECT_EQ(feed.values, value + afterValues);

    // The parser scans what it holds again with each chunk: a chunk per 1000 bytes
    // would scan the token 3000 times, some 4.5 GB; growing chunks scan it a few times.
    long long scanned = 0;
    long long held = 0;
    for (size_t i = 0; i < feed.chunks.size(); ++i) {
        scanned += held + feed.chunks[i];
        held = feed.heldAfter[i];
    }
    EXPECT_LE(scanned, 4 * feed.reader.streamOffset);
}

// Parses the file with a parser whose own allocations fail past 256 KB, as if the
// memory had run out, while the file is named as being loaded.
void parseWithLittleMemory(const std::string& path)
{
    const XML_Memory_Handling_Suite memory = {
        [](size_t size) { return size > (256u << 10) ? nullptr : std::malloc(size); },
        [](void* block, size_t size) { return size > (256u << 10) ? nullptr : std::realloc(block, size); },
        std::free};
    XML_Parser parser = XML_ParserCreate_MM(nullptr, &memory, nullptr);
    FILE* file = std::fopen(path.c_str(), "r");
    const LoadingFile loading(path.c_str());
    int errorLine = 0;
    parseWords(parser, file, errorLine, 1000);
}

// A parser that finds no memory ends the process as operator new does, naming the
// file being loaded, and not as a parse error of its file.
TEST(WordReaderDeathTest, AParserOutOfMemoryEndsTheProcessNamingTheFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = writeTempFile("hungry.xml", "<r>\n<e a='" + std::string(1000000, 'v') + "'/>\n</r>\n");
    EXPECT_EXIT(parseWithLittleMemory(path), testing::ExitedWithCode(1),
                "^Out of memory while loading [^\n]*hungry\\.xml\n$");
}

}  // namespace
