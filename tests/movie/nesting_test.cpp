// The movie reader's limit on nested ModelTransforms, and a movie at the limit read,
// linked, written and drawn.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "movie/movieloader.h"
#include "movie/timeditems.h"
#include "scene/models.h"
#include "scene/modeltransform.h"
#include "support/glreadback.h"
#include "support/glstate.h"
#include "support/testsupport.h"

namespace {

std::string transformLine(int i)
{
    return "<ModelTransform id='" + std::to_string(100 + i) + "' position='0.01 0 0'>\n";
}

// `levels` ModelTransforms, one a line from line 2, each moving by (0.01, 0, 0),
// around Model 7; an animation and an x-function name the Model. With `deepestAt`,
// lines of padding come first, so that the transform one past the limit starts at that
// byte of the file, which its blanks and line ends make the parser's offset too.
std::string nestedMovie(int levels, size_t deepestAt = 0)
{
    std::string text = "<Movie><PlokObject id='1' size='1 1 1'/>\n";
    if (deepestAt > 0) {
        size_t transforms = 0;
        for (int i = 0; i < kMaxModelTransformNesting; ++i) {
            transforms += transformLine(i).size();
        }
        while (text.size() + transforms < deepestAt) {
            const size_t room = deepestAt - text.size() - transforms;
            text += "<Pad a='" + std::string(room >= 114 ? 89 : room - 12, 'p') + "'/>\n";
        }
    }
    for (int i = 0; i < levels; ++i) {
        text += transformLine(i);
    }
    text += "<Model id='7' objectid='1' function='createparticles'/>\n";
    for (int i = 0; i < levels; ++i) {
        text += "</ModelTransform>";
    }
    return text + "\n<Sequence duration='1'><Animation modelid='7'/><XFunction modelids='7'/></Sequence></Movie>\n";
}

TEST(MovieNestingDeathTest, ModelTransformsNestedPastTheLimitEndTheReadingWithTheirLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = writeTempFile("deep.xmo", nestedMovie(200000));
    EXPECT_EXIT(loadMovie(path.c_str()), testing::ExitedWithCode(1),
                "Error in loading file [^\n]*deep\\.xmo: ModelTransform elements nested deeper than " +
                    std::to_string(kMaxModelTransformNesting) + " at line " +
                    std::to_string(kMaxModelTransformNesting + 2) + "\n");
}

// The reader hands the parser a million bytes at a time: the stop comes in a later
// chunk, and from a tag that one chunk begins and the next ends.
TEST(MovieNestingDeathTest, TheStopKeepsItsLineInALaterChunkAndAcrossAChunkEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (size_t deepestAt : {size_t(1500000), size_t(999990)}) {
        const std::string text = nestedMovie(kMaxModelTransformNesting + 5, deepestAt);
        const size_t lineEnds = size_t(std::count(text.begin(), text.begin() + long(deepestAt), '\n'));
        ASSERT_EQ(text.compare(deepestAt, 15, "<ModelTransform"), 0);
        const std::string path = writeTempFile("deepafter.xmo", text);
        EXPECT_EXIT(loadMovie(path.c_str()), testing::ExitedWithCode(1),
                    "nested deeper than " + std::to_string(kMaxModelTransformNesting) + " at line " +
                        std::to_string(lineEnds + 1) + "\n")
            << "deepest transform at byte " << deepestAt;
    }
}

using MovieNesting = GLStateTest;

TEST_F(MovieNesting, AMovieAtTheLimitIsLinkedWrittenAndDrawn)
{
    Movie* movie = loadMovie(writeTempFile("limit.xmo", nestedMovie(kMaxModelTransformNesting)).c_str());
    ASSERT_EQ(movie->models.size(), 1u);
    BaseModel* entry = movie->models[0];
    int depth = 0;
    while (ModelTransform* transform = dynamic_cast<ModelTransform*>(entry)) {
        ASSERT_EQ(transform->children.size(), 1u);
        entry = transform->children[0];
        ++depth;
    }
    EXPECT_EQ(depth, kMaxModelTransformNesting);
    Model* model = dynamic_cast<Model*>(entry);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->object, movie->objects[0]);
    const Sequence* sequence = movie->sequences[0];
    EXPECT_EQ(sequence->animations[0]->model, model);
    EXPECT_EQ(sequence->xfunctions[0]->targets, std::vector<Model*>({model}));
    EXPECT_EQ(movie->toXml().find("<Model id=\"7\""), std::string::npos) << "nested models are not written";

    model->setVisible(true);
    glLoadIdentity();
    const int depthBefore = integerState(GL_MODELVIEW_STACK_DEPTH);
    for (BaseModel* entry : movie->models) {
        entry->draw();
    }
    EXPECT_TRUE(model->modelviewCaptured);
    EXPECT_NEAR(model->modelview[12], 0.01f * float(kMaxModelTransformNesting), 1e-3f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(integerState(GL_MODELVIEW_STACK_DEPTH), depthBefore);
}

}  // namespace
