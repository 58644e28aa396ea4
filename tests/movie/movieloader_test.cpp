/*
 * Loads movie XML text into a Movie and checks each parsed field, how ids become pointers, and how
 * the reader fails. The MovieReader tests cover parsing rules: every attribute, whitespace,
 * nesting, unknown names, short vectors and very long values. The MovieLink tests cover how
 * repeated and nested ids resolve, and the split between reading and linking. The death tests run
 * the loader in a child process and check the exit code and message for misplaced elements,
 * malformed XML and a missing file. Each reader fixture sets up GL state and a physics world
 * before loading, because linking creates bodies and joints.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "motion/joins.h"
#include "movie/movieloader.h"
#include "movie/movietext.h"
#include "movie/moviewriter.h"
#include "movie/timeditems.h"
#include "scene/brick.h"
#include "scene/models.h"
#include "scene/modeltransform.h"
#include "scene/objects.h"
#include "scene/physicsworld.h"
#include "support/glstate.h"
#include "support/testsupport.h"

namespace {

// Fixture for every loading test: the base GL state comes up first, then a physics world with a
// ground plane, because linking gives physics-based Models bodies and joints.
class MovieReader : public GLStateTest {
protected:
    void SetUp() override
    {
        GLStateTest::SetUp();
        // Physics must be up before any load, since linking adds bodies and joints to this world.
        initPhysics();
        addGroundPlane();
    }
    void TearDown() override
    {
        // Teardown runs in reverse order: physics goes down before the GL state the base fixture
        // owns.
        shutdownPhysics();
        GLStateTest::TearDown();
    }
};

// Returns null when the entry is not a Model, such as a ModelTransform. at() throws instead of
// reading past the end when the list is too short.
Model* modelAt(const std::vector<BaseModel*>& list, size_t i) { return dynamic_cast<Model*>(list.at(i)); }

// One document uses every element and attribute once, so a field read into the wrong member shows
// up as a mismatch below.
TEST_F(MovieReader, EveryAttributeLandsInItsField)
{
    std::string document = R"(<?xml version="1.0"?>
<!DOCTYPE x3d SYSTEM "???.dtd">
<Movie>
 <Objects>
  <PlokObject id="4" color="9" size="2 3 4"/>
  <Object id="5" filename="FIGURE" objectname="Body"/>
 </Objects>
 <Models>
  <Model id="7" objectid="4" castshadow="true" position="1 2 3" rotation="0 1 0 90" physicalbased="true"
         animatephysics="true" collisiontype="1" boxsize="4 5 6" mass="2.5" relative="0.5 0.25 0"
         relativemodelid="8" function="createparticles"/>
 </Models>
 <Joins><Join id="1" modelid0="7" modelid1="-1" position="0 3 0"/></Joins>
 <Contacts><Contact id="2" modelid0="7" modelid1="9"/></Contacts>
 <Sounds><Sound filename="a.ogg" starttime="2.5"/></Sounds>
 <Sequences>
 <Sequence duration="12.5">
  <Camera>
   <CameraElement duration="3" eyetype="e" lookattype="l" interpolationfunction="hermite">
    <LookAt><Point position="1 1 1"/></LookAt>
    <Eye><Point position="2 2 2"/><Point position="3 3 3"/></Eye>
   </CameraElement>
  </Camera>
  <Animations>
   <Animation modelid="7" interpolationfunction="bspline" loop="true">
    <KeyFramePosition keytime="1.5" position="4 5 6" interpolationfunction="hermite"/>
    <KeyFrameRotation keytime="2" rotation="1 0 0 180"/>
    <KeyFrameForce keytime="3" linearvelocity="1 0 0" angularvelocity="0 2 0" position="0 1 0" rotation="0 0 1 90"/>
   </Animation>
  </Animations>
  <SpecialEffects><SpecialEffect type="blackfadein" starttime="0" endtime="2"/></SpecialEffects>
  <Particles><Particle type="fade" position="1 2 3" velocity="0 1 0" fadetime="4"/><Particle type="smoke"/></Particles>
  <XFunctions><XFunction modelid="7" xfunctiontype="enablemodels" timer1="0.5" modelids="7 8" frommodelid="3" tomodelid="5"/></XFunctions>
  <TextChunk starttime="1" endtime="4"><Text writetext="Hello" position="-10 20" color="1 0 0" size="12"/></TextChunk>
 </Sequence>
 </Sequences>
</Movie>)";
    // Swaps the placeholder for a real fixture path before loading, so the Object's geometry file
    // can be found. The 6 is the length of "FIGURE".
    document.replace(document.find("FIGURE"), 6, fixturePath("objects/figure.x3d"));
    Movie* movie = loadMovieText(document);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->objects.size(), 2u);
    PlokObject* brick = dynamic_cast<PlokObject*>(movie->objects[0]);
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(brick->id, 4);
    EXPECT_EQ(brick->color, 9);
    EXPECT_EQ(brick->size, Vec3f(2, 3, 4));
    Object* object = dynamic_cast<Object*>(movie->objects[1]);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->filename, fixturePath("objects/figure.x3d"));
    EXPECT_EQ(object->objectname, "Body");

    ASSERT_EQ(movie->models.size(), 1u);
    Model* model = modelAt(movie->models, 0);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->id, 7);
    EXPECT_EQ(model->objectid, 4);
    // The Model's objectid 4 is resolved into a pointer to the PlokObject read above.
    EXPECT_EQ(model->object, brick);
    EXPECT_TRUE(model->castshadow);
    EXPECT_EQ(model->position, Vec3f(1, 2, 3));
    // The rotation is read as an axis followed by degrees: 90 degrees about y halves to 45, and
    // sin 45° gives sqrt(0.5), about 0.7071, in the y part.
    EXPECT_NEAR(model->rotation.v.y, std::sqrt(0.5f), 1e-6f);
    EXPECT_TRUE(model->physicalbased);
    EXPECT_TRUE(model->animatephysics);
    EXPECT_EQ(model->collisiontype, 1);
    EXPECT_FLOAT_EQ(model->mass, 2.5f);
    EXPECT_EQ(model->relative, Vec3f(0.5f, 0.25f, 0));
    EXPECT_EQ(model->relativemodelid, 8);
    EXPECT_EQ(model->function, "enablemodels");  // the x-function's type replaces it

    ASSERT_EQ(movie->joins.size(), 1u);
    EXPECT_EQ(movie->joins[0]->model0, model);
    // The -1 is kept as given, while modelid0 7 becomes a pointer to the Model.
    EXPECT_EQ(movie->joins[0]->modelid1, -1);
    EXPECT_EQ(movie->joins[0]->position, Vec3f(0, 3, 0));
    ASSERT_EQ(movie->contacts.size(), 1u);
    EXPECT_EQ(movie->contacts[0]->model0, model);
    // modelid1 9 matches no Model, so the link is left null rather than failing the load.
    EXPECT_EQ(movie->contacts[0]->model1, nullptr);
    ASSERT_EQ(movie->sounds.size(), 1u);
    EXPECT_EQ(movie->sounds[0]->filename, "a.ogg");
    EXPECT_FLOAT_EQ(movie->sounds[0]->starttime, 2.5f);

    ASSERT_EQ(movie->sequences.size(), 1u);
    const Sequence* sequence = movie->sequences[0];
    EXPECT_FLOAT_EQ(sequence->duration, 12.5f);
    ASSERT_NE(sequence->camera, nullptr);
    ASSERT_EQ(sequence->camera->elements.size(), 1u);
    const CameraElement* element = sequence->camera->elements[0];
    EXPECT_FLOAT_EQ(element->duration, 3.0f);
    EXPECT_EQ(element->eyetype, "e");
    EXPECT_EQ(element->lookattype, "l");
    EXPECT_EQ(element->interpolationfunction, "hermite");
    ASSERT_EQ(element->lookAtPoints.size(), 1u);
    ASSERT_EQ(element->eyePoints.size(), 2u);
    EXPECT_EQ(*element->eyePoints[1], Vec3f(3, 3, 3));

    ASSERT_EQ(sequence->animations.size(), 1u);
    const Animation* animation = sequence->animations[0];
    EXPECT_EQ(animation->model, model);
    EXPECT_EQ(animation->interpolationfunction, "bspline");
    EXPECT_TRUE(animation->loop);
    ASSERT_EQ(animation->positions.size(), 1u);
    EXPECT_FLOAT_EQ(animation->positions[0]->keytime, 1.5f);
    EXPECT_EQ(animation->positions[0]->position, Vec3f(4, 5, 6));
    EXPECT_EQ(animation->positions[0]->interpolationfunction, "hermite");
    ASSERT_EQ(animation->rotations.size(), 1u);
    // The axis 1 0 0 with 180 degrees gives sin 90° = 1 in the x part.
    EXPECT_NEAR(animation->rotations[0]->rotation.v.x, 1.0f, 1e-6f);
    ASSERT_EQ(animation->forces.size(), 1u);
    EXPECT_EQ(animation->forces[0]->linearvelocity, Vec3f(1, 0, 0));
    EXPECT_EQ(animation->forces[0]->angularvelocity, Vec3f(0, 2, 0));
    EXPECT_EQ(animation->forces[0]->position, Vec3f(0, 1, 0));
    // A force key starts out not activated, whatever its key time.
    EXPECT_FALSE(animation->forces[0]->activated);

    ASSERT_EQ(sequence->specialeffects.size(), 1u);
    EXPECT_EQ(sequence->specialeffects[0]->type, "blackfadein");
    EXPECT_FLOAT_EQ(sequence->specialeffects[0]->endtime, 2.0f);
    ASSERT_EQ(sequence->particles.size(), 2u);
    EXPECT_EQ(sequence->particles[0]->velocity, Vec3f(0, 1, 0));
    EXPECT_FLOAT_EQ(sequence->particles[0]->fadetime, 4.0f);
    EXPECT_EQ(sequence->particles[0]->type, "fade");
    // Its own type, not the first one's.
    EXPECT_EQ(sequence->particles[1]->type, "smoke");
    // Without a fade time a particle fades in a second.
    EXPECT_FLOAT_EQ(sequence->particles[1]->fadetime, 1.0f);
    ASSERT_EQ(sequence->xfunctions.size(), 1u);
    const XFunction* xfunction = sequence->xfunctions[0];
    EXPECT_EQ(xfunction->model, model);
    EXPECT_FLOAT_EQ(xfunction->timer1, 0.5f);
    // The blank-separated id list is kept in file order.
    EXPECT_EQ(xfunction->modelids, std::vector<int>({7, 8}));
    EXPECT_EQ(xfunction->frommodelid, 3);
    EXPECT_EQ(xfunction->tomodelid, 5);
    ASSERT_EQ(sequence->textchunks.size(), 1u);
    ASSERT_EQ(sequence->textchunks[0]->texts.size(), 1u);
    const Text* text = sequence->textchunks[0]->texts[0];
    EXPECT_EQ(text->writetext, "Hello");
    // A text position is two components, and negative values are read as written.
    EXPECT_EQ(text->position, Vec2f(-10, 20));
    EXPECT_EQ(text->color, Vec3f(1, 0, 0));
    EXPECT_FLOAT_EQ(text->size, 12.0f);
}

// Runs of spaces, line ends and tabs inside an attribute value each collapse to a single blank.
TEST_F(MovieReader, WhiteSpaceInsideAValueArrivesAsOneBlank)
{
    Movie* movie = loadMovieText("<Movie><Sequence duration='1'><TextChunk>\n"
                                 "<Text writetext='two   words\n  over\tlines'/></TextChunk></Sequence></Movie>");
    EXPECT_EQ(movie->sequences[0]->textchunks[0]->texts[0]->writetext, "two words over lines");
}

TEST_F(MovieReader, AFileEndingRightAfterItsLastTagReadsTheSame)
{
    // The same document is read with and without trailing blank lines, so input that ends at the
    // last tag loses nothing.
    for (const char* text : {"<Movie><Sequence duration='4'/></Movie>", "<Movie><Sequence duration='4'/></Movie>\n\n"}) {
        Movie* movie = loadMovieText(text);
        ASSERT_EQ(movie->sequences.size(), 1u) << text;
        EXPECT_FLOAT_EQ(movie->sequences[0]->duration, 4.0f) << text;
    }
}

TEST_F(MovieReader, CamerasFollowTheOpenRecordsNotTheNesting)
{
    // Traced: the Camera after the first Sequence's end tag goes to that Sequence. The second
    // Sequence's two Cameras leave only the later one, with duration 3. The third Sequence's bare
    // CameraElement is added to that same later Camera.
    Movie* movie = loadMovieText(R"(<Movie>
  <Sequence duration="1"></Sequence>
  <Camera><CameraElement duration="1"/></Camera>
  <Sequence duration="2"><Camera><CameraElement duration="2"/></Camera>
    <Camera><CameraElement duration="3"><LookAt><Eye><Point position="1 0 0"/></Eye></LookAt></CameraElement></Camera>
  </Sequence>
  <Sequence duration="3"><CameraElement duration="4"/></Sequence>
</Movie>)");
    ASSERT_EQ(movie->sequences.size(), 3u);
    // A camera after a sequence's end tag belongs to the sequence just closed.
    ASSERT_NE(movie->sequences[0]->camera, nullptr);
    EXPECT_FLOAT_EQ(movie->sequences[0]->camera->elements[0]->duration, 1.0f);
    // A second camera replaces the first.
    Camera* second = movie->sequences[1]->camera;
    // The second Camera's element with duration 3 comes first, and the bare element from the third
    // Sequence makes the count two.
    ASSERT_EQ(second->elements.size(), 2u);
    EXPECT_FLOAT_EQ(second->elements[0]->duration, 3.0f);
    // A point in an Eye inside a LookAt is an eye point.
    EXPECT_EQ(second->elements[0]->eyePoints.size(), 1u);
    EXPECT_TRUE(second->elements[0]->lookAtPoints.empty());
    // A sequence without a camera of its own: its element joins the camera before.
    EXPECT_EQ(movie->sequences[2]->camera, nullptr);
    // The element with duration 4 ends up in the second Sequence's camera.
    EXPECT_FLOAT_EQ(second->elements[1]->duration, 4.0f);
}

// ModelTransform 1 holds Model 2, ModelTransform 3 and Model 5. Model 6 comes after the outer end
// tag, so the top-level list has exactly two entries.
TEST_F(MovieReader, ModelTransformsNestAndModelsAfterThemAreTopLevel)
{
    Movie* movie = loadMovieText(R"(<Movie><Models>
  <ModelTransform id="1" position="1 0 0" rotation="0 1 0 90">
    <Model id="2"/>
    <ModelTransform id="3"><Model id="4"/></ModelTransform>
    <Model id="5"/>
  </ModelTransform>
  <Model id="6"/>
</Models></Movie>)");
    ASSERT_EQ(movie->models.size(), 2u);
    ModelTransform* outer = dynamic_cast<ModelTransform*>(movie->models[0]);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->position, Vec3f(1, 0, 0));
    ASSERT_EQ(outer->children.size(), 3u);
    ModelTransform* inner = dynamic_cast<ModelTransform*>(outer->children[1]);
    ASSERT_NE(inner, nullptr);
    // A nested transform points back to the transform that holds it.
    EXPECT_EQ(inner->parent, outer);
    EXPECT_EQ(inner->children.size(), 1u);
    EXPECT_EQ(outer->children[2]->id, 5);
    EXPECT_EQ(movie->models[1]->id, 6);
}

// Names must match exactly: the lowercase model tag makes no Model, Duration with a capital D is
// ignored, and "duration" used as a value rather than a name sets nothing, so the duration keeps
// its zero.
TEST_F(MovieReader, UnknownElementsAndAttributesAreIgnored)
{
    Movie* movie = loadMovieText(R"(<Movie>
  <Sequences><model id="3"/><Sequence Duration="7" other="duration"><Whatever/></Sequence></Sequences>
</Movie>)");
    ASSERT_EQ(movie->sequences.size(), 1u);
    EXPECT_FLOAT_EQ(movie->sequences[0]->duration, 0.0f);
    EXPECT_TRUE(movie->models.empty());
}

TEST_F(MovieReader, ASecondMovieElementReplacesTheRoot)
{
    // The Movie element need not be the document element. The empty second Movie takes over, so
    // the returned root has none of the first one's sequences.
    Movie* movie = loadMovieText("<Doc><Movie><Sequence duration='1'/></Movie><Movie/></Doc>");
    EXPECT_TRUE(movie->sequences.empty());
}

// A vector attribute with fewer numbers than the field fills only the leading components. The rest
// keep the markers the test names.
TEST_F(MovieReader, ShortVectorsKeepTheRestOfTheField)
{
    Movie* movie = loadMovieText(R"(<Movie><Sequence duration="1"><Animations><Animation modelid="1">
      <KeyFrameForce keytime="1" linearvelocity="5 6"/></Animation></Animations>
      <TextChunk><Text position="7"/></TextChunk></Sequence></Movie>)");
    const KeyFrameForce* key = movie->sequences[0]->animations[0]->forces[0];
    EXPECT_EQ(key->linearvelocity, Vec3f(5, 6, kForceUnset));
    EXPECT_EQ(movie->sequences[0]->textchunks[0]->texts[0]->position, Vec2f(7, kTextKeepPosition));
}

TEST_F(MovieReader, AWordLongerThanAnyBufferReachesTheParserWhole)
{
    // 5000 characters is beyond what a small fixed buffer would hold, and the value must still
    // arrive unbroken.
    const std::string longText(5000, 'x');
    Movie* movie = loadMovieText("<Movie><Sequence duration='1'><TextChunk><Text writetext='" + longText +
                                 "'/></TextChunk></Sequence></Movie>");
    EXPECT_EQ(movie->sequences[0]->textchunks[0]->texts[0]->writetext, longText);
    // Longer than the pieces a word is handed over in.
    const std::string longerText(300000, 'y');
    movie = loadMovieText("<Movie><Sequence duration='1'><TextChunk><Text writetext='" + longerText +
                          "'/></TextChunk></Sequence></Movie>");
    EXPECT_EQ(movie->sequences[0]->textchunks[0]->texts[0]->writetext, longerText);
}

// Many blanks between the ids and many lines: each id arrives, in order.
TEST_F(MovieReader, ALongModelidsListLoadsWithAllItsIds)
{
    std::string ids;
    std::vector<int> expected;
    // Builds about 400000 characters of ids. For example, i=0 gives -50 and i=1 gives -13, so
    // negative ids are included, and after every twelfth id a line end and three blanks follow.
    for (int i = 0; ids.size() < 400000; ++i) {
        const int id = i * 37 % 100003 - 50;
        ids += std::to_string(id) + (i % 12 == 11 ? "\n   " : "  ");
        expected.push_back(id);
    }
    Movie* movie = loadMovieText("<Movie><Sequence duration='1'><XFunction xfunctiontype='enablemodels' modelids='" +
                                 ids + "' timer1='2'/></Sequence></Movie>");
    const XFunction* xfunction = movie->sequences[0]->xfunctions[0];
    EXPECT_EQ(xfunction->modelids, expected);
    // timer1 comes after the long list, so reading it correctly shows that parsing carried on past
    // the list.
    EXPECT_EQ(xfunction->timer1, 2.0f);
}

// Collects the targets' ids in order, so the comparisons below check order as well as membership.
std::vector<int> idsOf(const std::vector<Model*>& models)
{
    std::vector<int> ids;
    for (const Model* model : models) {
        ids.push_back(model->id);
    }
    return ids;
}

using MovieLink = MovieReader;

TEST_F(MovieLink, TargetsTakeEachMatchOnceWhereItFirstComes)
{
    struct Case {
        const char* name;
        const char* xfunction;
        std::vector<int> targets;
    };
    // Models 0, 3 (inside transform 9) and 4 exist. The first case adds 3 and 4 to whatever the
    // default range picks up. The second finds nested Model 3 but not transform 9. In the third,
    // from 1 to 0 is empty and the repeated 4 appears once.
    const Case cases[] = {
        {"ids and the default range", R"(modelids="3 4")", {0, 3, 4}},
        {"a range alone", R"(frommodelid="2" tomodelid="5")", {3, 4}},
        {"an empty range", R"(frommodelid="1" tomodelid="0" modelids="4 4")", {4}},
    };
    for (const Case& c : cases) {
        Movie* movie = loadMovieText(std::string(R"(<Movie><Models><Model id="0"/>
            <ModelTransform id="9"><Model id="3"/></ModelTransform><Model id="4"/></Models>
            <Sequence duration="1"><XFunction )") + c.xfunction + "/></Sequence></Movie>");
        // The name is streamed so a failure reports which case broke.
        EXPECT_EQ(idsOf(movie->sequences[0]->xfunctions[0]->targets), c.targets) << c.name;
    }
}

TEST_F(MovieLink, FirstObjectAndLastModelWin)
{
    // Object id 1 and Model id 5 each appear twice, and id 6 is used by both a ModelTransform and
    // a Model. Model 6's objectid 7 matches no object.
    Movie* movie = loadMovieText(R"(<Movie>
      <PlokObject id="1" size="1 1 1"/><PlokObject id="1" size="2 2 2"/>
      <Model id="5" objectid="1"/>
      <ModelTransform id="6"><Model id="5" objectid="1"/><Model id="6" objectid="7" position="1 2 3"/></ModelTransform>
      <Join modelid0="5" modelid1="-1"/><Contact modelid0="5" modelid1="6"/>
      <Sequence duration="1"><Animation modelid="6"/><Animation modelid="9"/>
        <XFunction modelid="5" xfunctiontype="createparticles"/></Sequence>
    </Movie>)");
    Model* first = modelAt(movie->models, 0);
    ModelTransform* transform = dynamic_cast<ModelTransform*>(movie->models[1]);
    Model* nested = modelAt(transform->children, 0);
    Model* objectless = modelAt(transform->children, 1);
    // Both Models with objectid 1 get the first PlokObject of that id, not the later one.
    EXPECT_EQ(first->object, movie->objects[0]);
    EXPECT_EQ(nested->object, movie->objects[0]);
    // Joins and contacts take the later Model 5, the one nested in the transform.
    EXPECT_EQ(movie->joins[0]->model0, nested);
    EXPECT_EQ(movie->contacts[0]->model0, nested);
    EXPECT_EQ(movie->contacts[0]->model1, objectless);
    // The Model inside the transform comes later in walk order than the transform.
    EXPECT_EQ(movie->sequences[0]->animations[0]->model, objectless);
    // No Model or transform has id 9, so that animation's model stays null.
    EXPECT_EQ(movie->sequences[0]->animations[1]->model, nullptr);
    // The x-function also binds to the later, nested Model 5.
    EXPECT_EQ(movie->sequences[0]->xfunctions[0]->model, nested);
    // Every Model of that id saves its modelview; the last one places the particles.
    EXPECT_EQ(nested->function, "createparticles");
    EXPECT_EQ(first->function, "createparticles");
    // Only top-level Models get a centre; one without an object keeps what it had.
    EXPECT_FLOAT_EQ(first->boxsize.x, 0.2f);
    EXPECT_FLOAT_EQ(first->boxsize.z, 0.2f);
    EXPECT_EQ(nested->boxsize, Vec3f());
    EXPECT_EQ(objectless->object, nullptr);
    EXPECT_EQ(objectless->position, Vec3f(1, 2, 3));
}

TEST_F(MovieLink, AnimationsLinkToTransformsAndRelativeModelsToTopLevelOnly)
{
    // Model 1 follows nested Model 3, and Model 3 in turn names Model 1. Only one of these two
    // links is made.
    Movie* movie = loadMovieText(R"(<Movie>
      <Model id="1" relativemodelid="3"/>
      <ModelTransform id="2"><Model id="3" relativemodelid="1"/></ModelTransform>
      <Sequence duration="1"><Animation modelid="2"/></Sequence>
    </Movie>)");
    ModelTransform* transform = dynamic_cast<ModelTransform*>(movie->models[1]);
    // No Model has id 2, so the animation resolves to the ModelTransform with that id.
    EXPECT_EQ(movie->sequences[0]->animations[0]->model, transform);
    // A top-level Model's relative link can point into a transform, but the nested Model's own
    // link stays null.
    EXPECT_EQ(modelAt(movie->models, 0)->relativeModel, modelAt(transform->children, 0));
    EXPECT_EQ(modelAt(transform->children, 0)->relativeModel, nullptr);
}

TEST_F(MovieLink, PhysicsModelsGetBodiesJointsAndStayHidden)
{
    // Model 1 is physical and follows Model 2, Model 2 is physical and joined to the world, and
    // Model 3 is not physical.
    Movie* movie = loadMovieText(R"(<Movie>
      <PlokObject id="1" size="2 3 2"/>
      <Model id="1" objectid="1" physicalbased="true" position="0 2 0" relativemodelid="2" relative="0 1 0"/>
      <Model id="2" objectid="1" physicalbased="true" position="0 4 0"/>
      <Model id="3" objectid="1" position="0 6 0"/>
      <Join modelid0="2" modelid1="-1" position="0 5 0"/>
    </Movie>)");
    Model* attached = modelAt(movie->models, 0);
    Model* carrier = modelAt(movie->models, 1);
    Model* still = modelAt(movie->models, 2);
    // The attachment works although the Model it follows comes later in the file.
    EXPECT_TRUE(attached->attached);
    EXPECT_NE(carrier->ownBody(), nullptr);
    // A Model without physicalbased gets no body, and its index stays -1.
    EXPECT_EQ(still->bodyIndex, -1);
    EXPECT_GE(movie->joins[0]->jointIndex, 0);
    // Bodies are created disabled after linking.
    EXPECT_FALSE(rbBodyIsEnabled(carrier->ownBody()));
}

TEST_F(MovieLink, TheReaderAloneLeavesEveryLinkToTheLinkStep)
{
    // Passing readMovie runs only the reader, so every id stays unresolved until
    // resolveMovieReferences is called.
    Movie* movie = loadMovieText(R"(<Movie>
      <PlokObject id="1" size="2 3 2"/>
      <Model id="2" objectid="1" physicalbased="true" position="0 4 0"/>
      <Join modelid0="2" modelid1="-1" position="0 5 0"/>
      <Sequence duration="1"><Animation modelid="2"/><XFunction modelid="2" modelids="2"/></Sequence>
    </Movie>)",
                                 readMovie);
    Model* model = modelAt(movie->models, 0);
    XFunction* xfunction = movie->sequences[0]->xfunctions[0];
    EXPECT_EQ(model->object, nullptr);
    EXPECT_EQ(model->bodyIndex, -1);
    EXPECT_EQ(movie->joins[0]->model0, nullptr);
    EXPECT_EQ(movie->sequences[0]->animations[0]->model, nullptr);
    EXPECT_TRUE(xfunction->targets.empty());

    // Linking is a separate step after reading: objects, bodies, joints, animation models and
    // x-function targets are all filled in here.
    resolveMovieReferences(movie);
    EXPECT_EQ(model->object, movie->objects[0]);
    EXPECT_NE(model->ownBody(), nullptr);
    EXPECT_GE(movie->joins[0]->jointIndex, 0);
    EXPECT_EQ(movie->sequences[0]->animations[0]->model, model);
    EXPECT_EQ(idsOf(xfunction->targets), std::vector<int>({2}));
}

TEST_F(MovieLink, AWrittenMovieReadsBackToTheSameText)
{
    Movie* first = loadMovieText(R"(<Movie>
      <PlokObject id="1" size="2 1.5 4" color="3"/>
      <Model id="2" objectid="1" position="0.1 100 1234567" rotation="0 2 0 90" castshadow="true"/>
      <ModelTransform id="3" rotation="1 0 0 45"><Model id="4" objectid="1"/></ModelTransform>
      <Sequence duration="10">
        <Camera><CameraElement duration="5" eyetype="a" lookattype="b" interpolationfunction="hermite">
          <Eye><Point position="1 2 3"/></Eye><LookAt><Point position="0 0 0"/><Point position="0.333333 0 1"/></LookAt>
        </CameraElement><CameraElement duration="5"/></Camera>
        <Animation modelid="2" loop="true">
          <KeyFrameRotation keytime="1" rotation="0 1 0 270"/>
          <KeyFramePosition keytime="2" position="1 2 3" interpolationfunction="hermite"/>
          <KeyFrameForce keytime="3" linearvelocity="0 5 0"/>
        </Animation>
      </Sequence>
      <Sequence duration="2.5"/>
    </Movie>)");
    // Writing, reading that text back and writing again must give the same text, so whatever the
    // first write normalises stays fixed from then on.
    const std::string written = first->toXml();
    Movie* second = loadMovieText(written);
    EXPECT_EQ(second->toXml(), written);
    // 1234567 is written with six significant digits, as 1.23457e+06.
    EXPECT_NE(written.find("1.23457e+06"), std::string::npos);
    // The axis 0 2 0 from the input is written back as 0 1 0.
    EXPECT_NE(written.find("rotation=\"0 1 0 90\""), std::string::npos);
}

// The text as a regular expression that matches it literally.
std::string literally(const std::string& text)
{
    // Each regex metacharacter gets a backslash in front. For example, "eye || lookat" becomes
    // "eye \|\| lookat", while "root!=0" passes unchanged.
    std::string pattern;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
            pattern.push_back('\\');
        }
        pattern.push_back(c);
    }
    return pattern;
}

// Each death test runs in a fresh process, as the reader's state is process-wide.
class MovieReaderDeathTest : public ::testing::Test {
protected:
    // The threadsafe style starts the test binary afresh for each death test instead of forking
    // the current process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(MovieReaderDeathTest, ElementsOutsideTheirRecordEndTheProcess)
{
    struct Case {
        const char* movie;
        const char* condition;
    };
    // Each document puts an element where its enclosing record is not open, such as a Point
    // outside any CameraElement, or a Point in a CameraElement with neither Eye nor LookAt. Each
    // is paired with the condition text the failure must report.
    const Case cases[] = {
        {"<Sequence duration='1'/>", "root!=0"},
        {"<Doc><Objects/></Doc>", "root!=0"},
        {"<Doc/>", "root!=0"},
        {"<Movie><Camera/></Movie>", R"(sequence!=0 && "Camera must be defined in a sequence")"},
        {"<Movie><Sequence><CameraElement/></Sequence></Movie>", "camera!=0"},
        {"<Movie><Sequence><Point/></Sequence></Movie>", "cameraelement!=0"},
        {"<Movie><Sequence><Camera><CameraElement><Point/></CameraElement></Camera></Sequence></Movie>",
         "eye || lookat"},
        {"<Movie><Sequence><Animation/><KeyFramePosition/></Sequence></Movie>", "animation!=0"},
        {"<Movie><Sequence><TextChunk/><Text/></Sequence></Movie>", "textchunk!=0"},
        {"<Movie><Tiles/></Movie>", "sequence!=0"},
    };
    for (const Case& c : cases) {
        // The message must contain the failed condition and, somewhere after it, text naming
        // movieloader.
        EXPECT_EXIT(loadMovieText(c.movie), ::testing::ExitedWithCode(3),
                    literally(c.condition) + ".*movieloader")
            << c.movie;
    }
}

TEST_F(MovieReaderDeathTest, MalformedXmlReportsItsFileLine)
{
    const std::string movie = "<Movie>\n <Sequence duration='1'>\n\n  <Camera>\n\n  </Camera>\n  </Wrong>\n</Movie>\n";
    EXPECT_EXIT(loadMovieText(movie), ::testing::ExitedWithCode(1), "mismatched tag at line 7");
    EXPECT_EXIT(loadMovieText(""), ::testing::ExitedWithCode(1), "at line 1");
    // Repeating an attribute name in one element is a parse error, not a case of the last value
    // winning.
    EXPECT_EXIT(loadMovieText("<Movie><Sequence a='1' a='2'/></Movie>"), ::testing::ExitedWithCode(1),
                "duplicate attribute at line 1");
    // An element left open is found at the end of the file, on the line where it ends.
    EXPECT_EXIT(loadMovieText("<Movie>\n<Sequence duration='1'>\n</Sequence>\n\n"), ::testing::ExitedWithCode(1),
                "no element found at line 5");
}

// The reader hands the parser a million bytes at a time, a word with its one blank
// each; a file of single blanks and line ends is handed over as it is, so where the
// first chunk ends is known.
TEST_F(MovieReaderDeathTest, ErrorLinesStayExactAroundTheEndOfAChunk)
{
    struct Case {
        const char* name;
        size_t offset;      // where the error's markup starts
        std::string error;  // from the start of a line
        const char* message;
        int linesBefore;    // lines of the error's markup before the one reported
    };
    // The offsets put the error inside the first million-byte chunk, straddling its end, or past
    // it. linesBefore counts the line ends inside the error text before the faulty token, such as
    // the two ahead of the stray < in the second case.
    const Case cases[] = {
        {"far inside the first chunk", 500000, "<Pad a='1' a='2'/>", "duplicate attribute", 0},
        {"a tag across the chunk end, its error after it", 999990, "<Pad\na='1\n2<'/>",
         "not well-formed (invalid token)", 2},
        {"an end tag across the chunk end", 999996, "</Wrong>", "mismatched tag", 0},
        {"in a long value begun in the first chunk", 900000,
         "<Pad a='" + std::string(200000, 'v') + "\n" + std::string(300000, 'w') + "<'/>",
         "not well-formed (invalid token)", 1},
        {"far inside the second chunk", 1500000, "<Pad a='1' a='2'/>", "duplicate attribute", 0},
    };
    for (const Case& c : cases) {
        std::string text = "<Movie>\n";
        int line = 2;
        while (text.size() < c.offset) {
            // Padding lines end at the error's offset exactly.
            const size_t room = c.offset - text.size();
            // Each padding line costs 12 bytes plus its p's, so 89 p's make 101 bytes. Once fewer
            // than 114 bytes remain, the last line takes room-12 p's and ends exactly at the
            // offset. For 500000, the room starts at 499992.
            text += "<Pad a='" + std::string(room >= 114 ? 89 : room - 12, 'p') + "'/>\n";
            ++line;
        }
        // Checks that the padding ended exactly at the offset, so the reported line is known in
        // advance.
        ASSERT_EQ(text.size(), c.offset) << c.name;
        text += c.error + "\n</Movie>\n";
        EXPECT_EXIT(loadMovieText(text), ::testing::ExitedWithCode(1),
                    literally(c.message) + " at line " + std::to_string(line + c.linesBefore) + "\n")
            << c.name;
    }
}

TEST_F(MovieReaderDeathTest, AMissingFileEndsTheProcess)
{
    // The message goes to the output stream, which the death test does not read.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            loadMovie("/nonexistent/movie.xmo");
        },
        ::testing::ExitedWithCode(1),
                "Error in loading file /nonexistent/movie.xmo");
}

}  // namespace
