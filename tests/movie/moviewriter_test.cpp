/*
 * Tests of how movie records are turned into text by toXml, how xmlEscape quotes values, and how
 * saveMovie writes files. SequenceParts builds one sequence wired together by address, so each
 * test sets a few fields and compares the whole written text. Most checks compare exact strings,
 * so they pin down indentation, attribute order, number format and the empty lines after some
 * closing tags. GlobalLocale swaps the process-wide locale for one scope, to show that the
 * writer's numbers do not follow it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "kit/values.h"
#include "motion/joins.h"
#include "movie/moviewriter.h"
#include "movie/records.h"
#include "scene/models.h"
#include "scene/modeltransform.h"
#include "scene/objects.h"
#include "support/testsupport.h"

namespace {

// The two lines saveMovie writes before the movie's own text; the save tests compare files against
// this byte for byte.
const std::string kHeader = "<?xml version=\"1.0\"?>\n<!DOCTYPE x3d SYSTEM \"???.dtd\">\n";
// What a movie with no records writes: each list keeps its start and end line, and the closing tag
// is followed by one empty line.
const std::string kEmptyMovie =
    "<Movie>\n <Objects>\n </Objects>\n <Models>\n </Models>\n <Sequences>\n </Sequences>\n</Movie>\n\n";

// A sequence with one camera element holding one point per block and an animation
// with one position key and one rotation key, all wired by address.
struct SequenceParts {
    Vec3f lookAt;
    Vec3f eye;
    // The element stores the addresses of lookAt and eye, so assigning those fields after
    // construction changes what the sequence writes.
    CameraElement element;
    Camera camera;
    KeyFramePosition position;
    KeyFrameRotation rotation;
    Animation animation;
    Sequence sequence;

    // Every push stores the address of a member of this object, so a copy would still point into
    // the original; that is why copying is deleted below.
    SequenceParts()
    {
        element.lookAtPoints.push_back(&lookAt);
        element.eyePoints.push_back(&eye);
        camera.elements.push_back(&element);
        animation.positions.push_back(&position);
        animation.rotations.push_back(&rotation);
        sequence.camera = &camera;
        sequence.animations.push_back(&animation);
    }
    SequenceParts(const SequenceParts&) = delete;
    SequenceParts& operator=(const SequenceParts&) = delete;
};

// The next search starts after the inserted text, so a replacement is never searched again. For
// example, with "a#b#", "#" and "0.1", the first match is at 1, giving "a0.1b#", and the next
// search starts at 1 + 3 = 4 and finds 5.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Splits on '\n' and drops the line ends. A final newline adds no empty last line, but an empty
// line in the middle becomes an empty string.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string readFile(const std::string& path)
{
    // Read in binary, so the comparison sees the exact bytes the writer produced.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A user locale that writes 1234.5 as "1.234,5".
struct CommaNumpunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class GlobalLocale {
public:
    // std::locale::global returns the locale it replaces. Keeping that locale lets the destructor
    // restore it, even when an ASSERT leaves the test early.
    explicit GlobalLocale(const std::locale& locale) : previous_(std::locale::global(locale)) {}
    ~GlobalLocale() { std::locale::global(previous_); }
    GlobalLocale(const GlobalLocale&) = delete;
    GlobalLocale& operator=(const GlobalLocale&) = delete;

private:
    std::locale previous_;
};

TEST(MovieToXml, EmptyMovieIsTheThreeEmptyListsAndAnEmptyLine)
{
    EXPECT_EQ(Movie().toXml(), kEmptyMovie);
}

TEST(MovieToXml, PutsTopLevelObjectsModelsAndSequencesBetweenTheirTagsInOrder)
{
    Object first;
    first.id = 1;
    first.filename = "a.x3d";
    Object second;
    second.id = 2;
    second.filename = "b.x3d";
    Model model;
    model.id = 3;
    Model inner1;
    inner1.id = 71;
    Model inner2;
    inner2.id = 72;
    ModelTransform transform;
    transform.id = 4;
    transform.children = {&inner1, &inner2};
    Sequence shortOne;
    shortOne.duration = 1.0f;
    Sequence longOne;
    longOne.duration = 2.0f;

    Movie movie;
    movie.objects = {&first, &second};
    movie.models = {&model, &transform};
    movie.sequences = {&shortOne, &longOne};

    const std::string text = movie.toXml();
    EXPECT_EQ(text, "<Movie>\n <Objects>\n" + first.toXml() + second.toXml() + " </Objects>\n <Models>\n" +
                        model.toXml() + transform.toXml() + " </Models>\n <Sequences>\n" + shortOne.toXml() +
                        longOne.toXml() + " </Sequences>\n</Movie>\n\n");
    // Only the transform refers to inner1 and inner2. Because transform.toXml() is part of the
    // expected text, this shows that neither the movie nor the transform writes a transform's
    // children.
    EXPECT_EQ(text.find(inner1.toXml()), std::string::npos);
    EXPECT_EQ(text.find(inner2.toXml()), std::string::npos);
}

TEST(SequenceToXml, WritesEveryLineWithItsFixedIndentationAndAttributeOrder)
{
    SequenceParts parts;
    parts.sequence.duration = 12.5f;
    parts.element.duration = 3.0f;
    parts.element.eyetype = "fixed";
    parts.element.lookattype = "path";
    parts.element.interpolationfunction = "hermite";
    parts.lookAt = Vec3f(1, 2, 3);
    parts.eye = Vec3f(4, 5, 6);
    Vec3f secondEye(7, 8, 9);
    parts.element.eyePoints.push_back(&secondEye);
    parts.animation.modelid = 2;
    parts.animation.interpolationfunction = "linear";
    parts.animation.loop = true;
    parts.position.keytime = 0.0f;
    parts.position.position = Vec3f(1, 0, -1);
    parts.position.interpolationfunction = "hermite";
    parts.rotation.keytime = 1.0f;
    // The axis (0, 2, 0) has length 2 but is written as the unit axis "0 1 0", followed by the
    // angle. The rotation key's function is never set, so it is written as an empty value.
    parts.rotation.rotation.makeRotation(90.0f, 0.0f, 2.0f, 0.0f);

    EXPECT_EQ(parts.sequence.toXml(),
              "<Sequence duration=\"12.5\">\n"
              " <Camera>\n"
              "  <CameraElement duration=\"3\" eyetype=\"fixed\" lookattype=\"path\" interpolationfunction=\"hermite\">\n"
              "   <LookAt>\n"
              "    <Point position=\"1 2 3\"/>\n"
              "   </LookAt>\n"
              "   <Eye>\n"
              "    <Point position=\"4 5 6\"/>\n"
              "    <Point position=\"7 8 9\"/>\n"
              "   </Eye>\n"
              "  </CameraElement>\n"
              " </Camera>\n"
              "\n"
              " <Animations>\n"
              "  <Animation modelid=\"2\" interpolationfunction=\"linear\" loop=\"true\">\n"
              "   <KeyFramePosition keytime=\"0\" position=\"1 0 -1\" interpolationfunction=\"hermite\"/>\n"
              "   <KeyFrameRotation keytime=\"1\" rotation=\"0 1 0 90\" interpolationfunction=\"\"/>\n"
              "  </Animation>\n"
              " </Animations>\n"
              "</Sequence>\n"
              "\n");
}

TEST(WriterToXml, EmptyContainersKeepTheirStartAndEndLines)
{
    // Its camera is never set, yet the sequence still writes empty Camera and Animations blocks,
    // as the last case shows.
    Sequence withoutCamera;
    withoutCamera.duration = 5.0f;
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"camera element without points", CameraElement().toXml(),
         "  <CameraElement duration=\"0\" eyetype=\"\" lookattype=\"\" interpolationfunction=\"\">\n"
         "   <LookAt>\n   </LookAt>\n   <Eye>\n   </Eye>\n  </CameraElement>\n"},
        {"camera without elements", Camera().toXml(), " <Camera>\n </Camera>\n\n"},
        {"animation without keys", Animation().toXml(),
         "  <Animation modelid=\"-1\" interpolationfunction=\"\" loop=\"false\">\n  </Animation>\n"},
        {"sequence without camera", withoutCamera.toXml(),
         "<Sequence duration=\"5\">\n <Camera>\n </Camera>\n\n <Animations>\n </Animations>\n</Sequence>\n\n"},
    };
    // Gives the case name with any failure, since all the cases share one assertion.
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected) << c.name;
    }
}

TEST(AnimationToXml, LoopIsWrittenAsTrueOrFalse)
{
    struct Case {
        bool loop;
        int modelid;
        const char* startLine;
    };
    const Case cases[] = {
        {true, 7, "  <Animation modelid=\"7\" interpolationfunction=\"\" loop=\"true\">"},
        {false, -3, "  <Animation modelid=\"-3\" interpolationfunction=\"\" loop=\"false\">"},
    };
    for (const Case& c : cases) {
        Animation animation;
        animation.loop = c.loop;
        animation.modelid = c.modelid;
        // Only the first line is compared; the -3 case shows that a negative model id is written
        // with its sign.
        EXPECT_EQ(linesOf(animation.toXml()).front(), c.startLine);
    }
}

TEST(AnimationToXml, GroupsKeysByKindWhateverTheirTimes)
{
    KeyFramePosition position0;
    position0.keytime = 0.0f;
    KeyFramePosition position2;
    position2.keytime = 2.0f;
    KeyFrameRotation rotation1;
    rotation1.keytime = 1.0f;
    KeyFrameRotation rotation3;
    rotation3.keytime = 3.0f;
    KeyFrameForce forceHalf;
    forceHalf.keytime = 0.5f;
    KeyFrameForce force4;
    force4.keytime = 4.0f;
    Animation animation;
    // The keys are listed out of time order. The expected lines follow list order within each
    // kind: positions, then rotations, then forces. The keys are never sorted by keytime.
    animation.positions = {&position2, &position0};
    animation.rotations = {&rotation3, &rotation1};
    animation.forces = {&force4, &forceHalf};

    const std::vector<std::string> expectedStarts = {
        "  <Animation ",
        "   <KeyFramePosition keytime=\"2\" ",
        "   <KeyFramePosition keytime=\"0\" ",
        "   <KeyFrameRotation keytime=\"3\" ",
        "   <KeyFrameRotation keytime=\"1\" ",
        "   <KeyFrameForce keytime=\"4\" ",
        "   <KeyFrameForce keytime=\"0.5\" ",
        "  </Animation>",
    };
    const std::vector<std::string> lines = linesOf(animation.toXml());
    ASSERT_EQ(lines.size(), expectedStarts.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // rfind with position 0 only matches at the very start, so this tests that the line begins
        // with the expected text.
        EXPECT_EQ(lines[i].rfind(expectedStarts[i], 0), 0u) << lines[i];
    }
}

// Each case writes one value into every float field and expects the printf %g form. For 1234567,
// six significant digits give "1.23457e+06". 999999 still fits, while 1000000 has exponent 6,
// which is not below the precision, so it becomes "1e+06". 0.0001 has exponent -4 and stays plain,
// while 0.00001 becomes "1e-05". 0.1f prints as "0.1" because six digits round away the float's
// error.
TEST(WriterNumbers, EveryFloatIsPrintfGWithSixSignificantDigits)
{
    // Every float field of the sequence's records, marked # where it is written.
    const std::string pattern =
        "<Sequence duration=\"#\">\n"
        " <Camera>\n"
        "  <CameraElement duration=\"#\" eyetype=\"\" lookattype=\"\" interpolationfunction=\"\">\n"
        "   <LookAt>\n    <Point position=\"# # #\"/>\n   </LookAt>\n"
        "   <Eye>\n    <Point position=\"# # #\"/>\n   </Eye>\n"
        "  </CameraElement>\n"
        " </Camera>\n\n"
        " <Animations>\n"
        "  <Animation modelid=\"-1\" interpolationfunction=\"\" loop=\"false\">\n"
        "   <KeyFramePosition keytime=\"#\" position=\"# # #\" interpolationfunction=\"\"/>\n"
        "   <KeyFrameRotation keytime=\"#\" rotation=\"0 1 0 0\" interpolationfunction=\"\"/>\n"
        "  </Animation>\n"
        " </Animations>\n"
        "</Sequence>\n\n";
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {1234567.0f, "1.23457e+06"}, {0.1f, "0.1"},       {100.0f, "100"},         {0.5f, "0.5"},
        {90.0f, "90"},               {1.0f / 3.0f, "0.333333"}, {999999.0f, "999999"}, {1000000.0f, "1e+06"},
        {0.0001f, "0.0001"},         {0.00001f, "1e-05"}, {-2.5f, "-2.5"},         {0.0f, "0"},
    };
    for (const Case& c : cases) {
        SequenceParts parts;
        parts.sequence.duration = c.value;
        parts.element.duration = c.value;
        parts.lookAt = Vec3f(c.value, c.value, c.value);
        parts.eye = Vec3f(c.value, c.value, c.value);
        parts.position.keytime = c.value;
        parts.position.position = Vec3f(c.value, c.value, c.value);
        parts.rotation.keytime = c.value;
        // The model id and the default rotation are not float fields that are set here, so they
        // stay fixed in the pattern. The case text is given with any failure.
        EXPECT_EQ(parts.sequence.toXml(), replaceAll(pattern, "#", c.text)) << c.text;
    }
}

TEST(KeyFrameRotationToXml, WritesAUnitAxisThenTheAngleInDegrees)
{
    struct Case {
        const char* name;
        float angle, x, y, z;
        const char* text;
    };
    // Each axis is written scaled to length 1, so (0, 0, 3) becomes "0 0 1". An angle over 180 is
    // kept as given, and no turn still writes the axis "0 1 0".
    const Case cases[] = {
        {"axis of length 2", 90.0f, 0.0f, 2.0f, 0.0f, "0 1 0 90"},
        {"no turn", 0.0f, 0.0f, 1.0f, 0.0f, "0 1 0 0"},
        {"about x", 45.0f, 1.0f, 0.0f, 0.0f, "1 0 0 45"},
        {"more than half a turn", 270.0f, 0.0f, 0.0f, 3.0f, "0 0 1 270"},
    };
    for (const Case& c : cases) {
        KeyFrameRotation key;
        key.keytime = 2.0f;
        key.rotation.makeRotation(c.angle, c.x, c.y, c.z);
        EXPECT_EQ(key.toXml(), std::string("   <KeyFrameRotation keytime=\"2\" rotation=\"") + c.text +
                                   "\" interpolationfunction=\"\"/>\n")
            << c.name;
    }
}

TEST(KeyFrameForceToXml, WritesItsFiveValuesAndTheUnsetVectorAsItIs)
{
    KeyFrameForce set;
    set.keytime = 1.5f;
    set.linearvelocity = Vec3f(1, 2, 3);
    set.position = Vec3f(0, 0.5f, 0);
    set.rotation.makeRotation(90.0f, 0.0f, 0.0f, 2.0f);
    set.angularvelocity = Vec3f(0, -4, 0);
    set.activated = true;
    EXPECT_EQ(set.toXml(), "   <KeyFrameForce keytime=\"1.5\" linearvelocity=\"1 2 3\" position=\"0 0.5 0\" "
                           "rotation=\"0 0 1 90\" angularvelocity=\"0 -4 0\" activated=\"true\"/>\n");
    // A default force key writes its unset vectors as -100 in each part and its rotation as "0 1 0
    // 0", exactly as stored.
    EXPECT_EQ(KeyFrameForce().toXml(),
              "   <KeyFrameForce keytime=\"0\" linearvelocity=\"-100 -100 -100\" position=\"-100 -100 -100\" "
              "rotation=\"0 1 0 0\" angularvelocity=\"-100 -100 -100\" activated=\"false\"/>\n");
}

TEST(XmlEscape, ReplacesTheFourCharactersThatBreakAQuotedValue)
{
    struct Case {
        const char* text;
        const char* escaped;
    };
    // "&" is escaped even when it already starts an entity. The apostrophe and non-ASCII bytes
    // pass through unchanged.
    const Case cases[] = {
        {"", ""},
        {"hermite", "hermite"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"<a>", "&lt;a&gt;"},
        {"&amp;", "&amp;amp;"},
        {"it's \xc3\xa6", "it's \xc3\xa6"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xmlEscape(c.text), c.escaped) << c.text;
    }
}

TEST(WriterEscaping, EveryTextFieldIsEscaped)
{
    const std::string raw = "a\"b<c>d&e";
    const std::string escaped = "a&quot;b&lt;c&gt;d&amp;e";
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> write;
    };
    // One writer for each free-text field. Each writes a record where only that field is set.
    const Case cases[] = {
        {"eyetype", [](const std::string& s) { CameraElement e; e.eyetype = s; return e.toXml(); }},
        {"lookattype", [](const std::string& s) { CameraElement e; e.lookattype = s; return e.toXml(); }},
        {"camera element function",
         [](const std::string& s) { CameraElement e; e.interpolationfunction = s; return e.toXml(); }},
        {"animation function", [](const std::string& s) { Animation a; a.interpolationfunction = s; return a.toXml(); }},
        {"position key function",
         [](const std::string& s) { KeyFramePosition k; k.interpolationfunction = s; return k.toXml(); }},
        {"rotation key function",
         [](const std::string& s) { KeyFrameRotation k; k.interpolationfunction = s; return k.toXml(); }},
    };
    for (const Case& c : cases) {
        const std::string text = c.write(raw);
        // The escaped form must make up a whole quoted value, and the raw form must not appear
        // anywhere in the text.
        EXPECT_NE(text.find("=\"" + escaped + "\""), std::string::npos) << c.name << ": " << text;
        EXPECT_EQ(text.find(raw), std::string::npos) << c.name << ": " << text;
    }
}

TEST(SaveMovie, WritesTheTwoHeaderLinesThenTheMovieReplacingTheFile)
{
    const std::string path = tempFilePath("save.xmo");
    {
        std::ofstream old(path);
        // The old file is longer than the new text. The exact comparison below therefore shows
        // that the file is truncated and not only overwritten from its start.
        old << std::string(4096, 'x');
    }
    SequenceParts parts;
    parts.sequence.duration = 4.0f;
    Movie movie;
    movie.sequences.push_back(&parts.sequence);

    saveMovie(movie, path);

    EXPECT_EQ(readFile(path), kHeader + movie.toXml());
    std::remove(path.c_str());
}

TEST(SaveMovie, APathThatCannotBeWrittenIsLeftAloneQuietly)
{
    const std::string missingFolder = tempFilePath("no-such-folder") + "/movie.xmo";
    const std::string aFolder = testFolder();
    // One path is in a folder that does not exist, and the other is a folder itself. Neither may
    // print anything, and the first must leave no file behind.
    for (const std::string& path : {missingFolder, aFolder}) {
        // Capture starts again on every pass, because reading the captured text ends each capture.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        saveMovie(Movie(), path);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << path;
    }
    EXPECT_FALSE(std::ifstream(missingFolder).good());
}

TEST(WriterLocale, ADecimalCommaLocaleChangesNothing)
{
    SequenceParts parts;
    parts.sequence.duration = 1234.5f;
    parts.element.duration = 0.25f;
    parts.lookAt = Vec3f(0.5f, 1234567.0f, -1.5f);
    parts.eye = Vec3f(12345.0f, 0.001f, 2.0f);
    parts.animation.modelid = 12345;
    parts.position.keytime = 1.5f;
    parts.position.position = Vec3f(10000.0f, 0.75f, -3.25f);
    parts.rotation.keytime = 2.5f;
    parts.rotation.rotation.makeRotation(22.5f, 0.0f, 1.0f, 0.0f);
    Movie movie;
    movie.sequences.push_back(&parts.sequence);
    // The reference text is taken under the classic locale, before the swap.
    const std::string classicText = movie.toXml();
    const std::string path = tempFilePath("locale.xmo");

    {
        // The numpunct facet is handed to the std::locale, which manages its lifetime.
        GlobalLocale comma(std::locale(std::locale::classic(), new CommaNumpunct));
        std::ostringstream premise;
        premise << 1234.5f << ' ' << 12345;
        // If the swapped locale did not change stream output, the comparisons below would prove
        // nothing.
        ASSERT_EQ(premise.str(), "1.234,5 12.345");

        EXPECT_EQ(movie.toXml(), classicText);
        saveMovie(movie, path);
    }
    EXPECT_EQ(readFile(path), kHeader + classicText);
    // These two checks show the reference text uses a plain point and no grouping. Without them,
    // the test could pass by comparing two equally altered texts.
    EXPECT_NE(classicText.find("duration=\"1234.5\""), std::string::npos);
    EXPECT_NE(classicText.find("modelid=\"12345\""), std::string::npos);
    std::remove(path.c_str());
}

}  // namespace
