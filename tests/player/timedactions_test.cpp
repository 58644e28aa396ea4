/*
 * Tests runXFunctions, which runs the timed actions of a Sequence at a given frame time. An action
 * runs once the time has reached timer1 since its lastRun, which it then sets to that time; the
 * types that show or hide models or switch their physics animation then mark themselves done and
 * never run again, while particle creation and unmatched types keep repeating at their interval.
 * Particle creation places a particle where its model was last drawn, brought back to world space
 * by the inverse view passed in, and every show reapplies the movie's contacts to the physics
 * world. OwnedSequence builds the sequences and keeps their actions alive, and markDrawnAt fakes a
 * drawn model.
 */
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <memory>
#include <string>
#include <vector>

#include "motion/joins.h"
#include "movie/records.h"
#include "movie/timeditems.h"
#include "player/timedactions.h"
#include "scene/models.h"
#include "scene/objects.h"
#include "scene/physicsworld.h"
#include "support/glstate.h"

namespace {

// Models need an object to be drawn or to get a body; this one draws nothing.
struct BlankObject : BaseObject {
    void draw() override {}
    void load() override {}
    std::string toXml() const override { return ""; }
};

// A sequence whose actions and particles are freed with it.
struct OwnedSequence {
    Sequence sequence;
    std::vector<std::unique_ptr<XFunction>> actions;

    // Each action is owned here and its raw pointer appended to sequence.xfunctions, so actions
    // run in the order added and stay valid as long as this object; the returned reference
    // survives later adds because the vector moves only the unique_ptrs, not the actions.
    XFunction& add(const std::string& type, float timer1, std::vector<Model*> targets = {}, Model* model = nullptr)
    {
        actions.push_back(std::make_unique<XFunction>());
        XFunction& action = *actions.back();
        action.xfunctiontype = type;
        action.timer1 = timer1;
        action.targets = std::move(targets);
        action.model = model;
        sequence.xfunctions.push_back(&action);
        return action;
    }
};

// A Model that has been drawn with its placement at `at` under an identity camera.
void markDrawnAt(Model& model, const Vec3f& at)
{
    // Indices 12 to 14 are the translation of a column-major GL matrix; with an identity inverse
    // view the particle lands on at.
    model.modelview[12] = at.x;
    model.modelview[13] = at.y;
    model.modelview[14] = at.z;
    model.modelviewCaptured = true;
}

TEST(TimedActions, AnActionRunsAtTheFirstFrameThatReachesItsTimeAndRepeatsOnlyIfItMust)
{
    struct Case {
        const char* name;
        const char* type;
        float timer1;
        std::vector<float> frames;
        std::vector<bool> runs;
    };
    // The first case runs at 0.5 and then at 1.1: 0.7 and 0.9 are only 0.2 and 0.4 after the last
    // run, while 1.1 is 0.6 after. The one-shot runs once at 2.0 and never again, and the
    // unmatched type runs at 0.5 and again at 1.0, half a second later.
    const std::vector<Case> cases = {
        {"particles every 0.5 s, frames 0.2 s apart", kCreateParticles, 0.5f,
         {0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 1.1f}, {false, false, true, false, false, true}},
        {"particles without interval", kCreateParticles, 0.0f, {0.1f, 0.3f, 0.5f}, {true, true, true}},
        {"a one-shot due at 2", kDisableModels, 2.0f, {1.0f, 1.9f, 2.0f, 2.5f, 10.0f},
         {false, false, true, false, false}},
        {"an unknown type waits its interval again", "EnableModels", 0.5f, {0.5f, 0.7f, 1.0f},
         {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Movie movie;
        Model model;
        model.setVisible(true);
        markDrawnAt(model, Vec3f(1.0f, 2.0f, 3.0f));
        OwnedSequence owned;
        XFunction& action = owned.add(c.type, c.timer1, {&model}, &model);
        size_t runs = 0;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const float before = action.lastRun;
            runXFunctions(&movie, &owned.sequence, Mat4x4f::identity(), c.frames[i]);
            // A run shows as lastRun changing, and a run sets lastRun to the frame's time exactly.
            const bool ran = action.lastRun != before;
            EXPECT_EQ(ran, c.runs[i]) << "frame at " << c.frames[i];
            EXPECT_EQ(action.lastRun, ran ? c.frames[i] : before);
            runs += ran ? 1 : 0;
        }
        const bool particles = std::string(c.type) == kCreateParticles;
        // With the model marked as drawn each particle run adds one particle, so the count equals
        // the runs; other types add none.
        EXPECT_EQ(owned.sequence.particles.size(), particles ? runs : 0u);
        // Only the known one-shot hides the model, and only once.
        EXPECT_EQ(model.visible, std::string(c.type) != kDisableModels);
    }
}

TEST(TimedActions, EachTypeActsOnEveryTargetAndOneShotsAreDoneForGood)
{
    struct Case {
        const char* type;
        bool startVisible;
        bool startAnimate;
        bool endVisible;
        bool endAnimate;
        bool done;
    };
    const Case cases[] = {
        {kEnableModels, false, false, true, false, true},
        {kDisableModels, true, true, false, true, true},
        {kEnableAnimatePhysics, true, false, true, true, true},
        {kDisableAnimatePhysics, false, true, false, false, true},
        {"enablemodels ", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Movie movie;
        Model first;
        Model second;
        OwnedSequence owned;
        // first appears twice among the targets, and acting on it twice must leave the same result
        // as once.
        XFunction& action = owned.add(c.type, 1.0f, {&first, &second, &first});
        const auto reset = [&] {
            for (Model* model : {&first, &second}) {
                model->setVisible(c.startVisible);
                model->animatephysics = c.startAnimate;
            }
        };
        reset();

        runXFunctions(&movie, &owned.sequence, Mat4x4f::identity(), 1.0f);
        for (const Model* model : {&first, &second}) {
            EXPECT_EQ(model->visible, c.endVisible);
            EXPECT_EQ(model->animatephysics, c.endAnimate);
        }
        // The known types mark themselves done, while a type that differs only in case and a
        // trailing space does nothing and stays pending.
        EXPECT_EQ(action.done, c.done);

        reset();
        // After the reset, a run at time 5, well past the interval, must change nothing: done
        // actions no longer act and the unmatched type never acts.
        runXFunctions(&movie, &owned.sequence, Mat4x4f::identity(), 5.0f);
        EXPECT_EQ(first.visible, c.startVisible);
        EXPECT_EQ(first.animatephysics, c.startAnimate);
    }
}

TEST(TimedActions, ActionsDueInOneFrameRunInListOrder)
{
    struct Case {
        const char* name;
        const char* firstType;
        const char* secondType;
        bool visible;
    };
    const Case cases[] = {
        {"shown then hidden", kEnableModels, kDisableModels, false},
        {"hidden then shown", kDisableModels, kEnableModels, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Movie movie;
        Model model;
        OwnedSequence owned;
        owned.add(c.firstType, 0.5f, {&model});
        owned.add(c.secondType, 0.2f, {&model});
        // At 0.5 both actions are due; they run in the order added, so the later one decides the
        // model's visibility.
        runXFunctions(&movie, &owned.sequence, Mat4x4f::identity(), 0.5f);
        EXPECT_EQ(model.visible, c.visible);
    }
}

// The camera cancels out: wherever it looks from, the particle appears at the world
// point where the model's drawing frame had its origin.
TEST(TimedActions, AParticleStartsWhereTheModelWasDrawnOrNotAtAll)
{
    const GLStateScope savedState;
    struct Case {
        const char* name;
        bool linked;
        bool drawn;
    };
    const Case cases[] = {
        {"drawn model", true, true},
        {"model never drawn", true, false},
        {"no model with the id", false, false},
    };
    const Vec3f at(3.0f, -1.0f, 4.5f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(10.0, 7.0, -6.0, 1.0, 0.0, 2.0, 0.0, 1.0, 0.0);
    float view[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    // The model's captured modelview is the view times its placement, so this inverse brings it
    // back to the placement, whose origin is at for any rotation.
    const Mat4x4f inverseView = invertAffine(Mat4x4f(view));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlankObject blank;
        Model model;
        model.object = &blank;
        model.function = kCreateParticles;
        model.position = at;
        model.rotation.makeRotation(40.0f, 1.0f, 2.0f, 0.5f);
        model.setVisible(true);
        if (c.drawn) {
            // Drawing is what captures the modelview; without it no particle is made, though the
            // action still records its run and stays pending.
            model.draw();
        }
        Movie movie;
        OwnedSequence owned;
        XFunction& action = owned.add(kCreateParticles, 0.5f, {}, c.linked ? &model : nullptr);

        runXFunctions(&movie, &owned.sequence, inverseView, 0.7f);

        EXPECT_EQ(action.lastRun, 0.7f);
        EXPECT_FALSE(action.done);
        ASSERT_EQ(owned.sequence.particles.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            const Particle& particle = *owned.sequence.particles.front();
            EXPECT_NEAR(particle.position.x, at.x, 1e-4f);
            EXPECT_NEAR(particle.position.y, at.y, 1e-4f);
            EXPECT_NEAR(particle.position.z, at.z, 1e-4f);
            EXPECT_EQ(particle.type, "fade");
            EXPECT_EQ(particle.fadetime, 4.0f);
            EXPECT_EQ(particle.velocity, Vec3f());
            EXPECT_EQ(particle.fadeStart, -1.0f);
        }
    }
}

// A box resting on the ground and a second box dropped onto it: the dropped box comes
// to rest on top (y 1.5) while the pair collides, on the ground (y 0.5) once the
// contact has switched the pair off.
TEST(TimedActions, EveryShowReappliesEveryContactOfTheMovie)
{
    struct Case {
        const char* name;
        // Shown before any action runs.
        bool baseShownBefore;
        bool droppedShownBefore;
        // Actions, one per frame: the type and its target, base, dropped or a third model.
        std::vector<std::pair<const char*, int>> actions;
        float restingY;
    };
    constexpr int kBase = 0;
    constexpr int kDropped = 1;
    constexpr int kOther = 2;
    const Case cases[] = {
        {"shown by two actions", false, false, {{kEnableModels, kBase}, {kEnableModels, kDropped}}, 0.5f},
        {"the second shown by hand afterwards", false, false, {{kEnableModels, kBase}}, 1.5f},
        {"showing another model applies it", true, true, {{kEnableModels, kOther}}, 0.5f},
        {"hiding another model does not", true, true, {{kDisableModels, kOther}}, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh physics world, shut down at its end, so bodies and contacts never
        // carry over between cases.
        initPhysics();
        addGroundPlane();
        BlankObject blank;
        Model models[3];
        const Vec3f starts[3] = {Vec3f(0.0f, 0.5f, 0.0f), Vec3f(0.0f, 3.0f, 0.0f), Vec3f(5.0f, 0.5f, 5.0f)};
        for (int i = 0; i < 3; ++i) {
            // Ids 1 to 3, so the contact's modelid0 and modelid1 name the base and the dropped
            // box.
            models[i].id = i + 1;
            models[i].object = &blank;
            models[i].physicalbased = true;
            models[i].position = starts[i];
            models[i].boxsize = Vec3f(1.0f, 1.0f, 1.0f);
            models[i].createBody();
        }
        models[kBase].setVisible(c.baseShownBefore);
        models[kDropped].setVisible(c.droppedShownBefore);
        Contact contact;
        contact.modelid0 = 1;
        contact.modelid1 = 2;
        contact.model0 = &models[kBase];
        contact.model1 = &models[kDropped];
        Movie movie;
        movie.contacts.push_back(&contact);
        OwnedSequence owned;
        // Action i is due at time i and frame i runs at time i, so exactly one action runs per
        // frame.
        for (size_t i = 0; i < c.actions.size(); ++i) {
            owned.add(c.actions[i].first, float(i), {&models[c.actions[i].second]});
        }
        // One action per frame; the bodies stay disabled until shown, so nothing
        // falls meanwhile.
        for (size_t i = 0; i < c.actions.size(); ++i) {
            runXFunctions(&movie, &owned.sequence, Mat4x4f::identity(), float(i));
        }
        // Showing through setVisible does not reapply the contact: in the second case the base was
        // shown by an action while the dropped box was still hidden, and the pair keeps colliding.
        models[kBase].setVisible(true);
        models[kDropped].setVisible(true);
        // 300 steps of 0.01 give 3 simulated seconds for the box to fall from 3 and settle; the
        // tolerance of 0.1 still tells 0.5 from 1.5.
        for (int step = 0; step < 300; ++step) {
            stepPhysics(0.01f);
        }
        EXPECT_NEAR(rbBodyPosition(physicsBodyAt(models[kDropped].bodyIndex)).y, c.restingY, 0.1f);
        shutdownPhysics();
    }
}

}  // namespace
