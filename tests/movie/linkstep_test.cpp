// The link step: models and objects whose element gives no id, and the index of ids
// against a plain walk of the model tree on random movies.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "motion/joins.h"
#include "movie/movieloader.h"
#include "movie/movietext.h"
#include "movie/timeditems.h"
#include "scene/models.h"
#include "scene/modeltransform.h"
#include "scene/objects.h"
#include "scene/physicsworld.h"
#include "support/glstate.h"

namespace {

// SetUp runs the GL base first and then the physics world with its ground; TearDown undoes them in
// reverse order.
class LinkStep : public GLStateTest {
protected:
    void SetUp() override
    {
        GLStateTest::SetUp();
        initPhysics();
        addGroundPlane();
    }
    void TearDown() override
    {
        shutdownPhysics();
        GLStateTest::TearDown();
    }
};

// Models are told apart by the x of their position: a Model by the number, a
// ModelTransform by "T" and the number; none is "-".
std::string label(const BaseModel* model)
{
    if (model == nullptr) {
        return "-";
    }
    // The x of the position is truncated to an int, so each test gives its models distinct
    // whole-number x values; a transform at x 4 reads "T4".
    const std::string number = std::to_string(int(model->position.x));
    return dynamic_cast<const ModelTransform*>(model) != nullptr ? "T" + number : number;
}

std::string labels(const std::vector<Model*>& models)
{
    std::string text;
    for (const Model* model : models) {
        // Comma-joined in list order, for example "4,2,5".
        text += (text.empty() ? "" : ",") + label(model);
    }
    return text;
}

// One link of the movie, as labels.
std::string linkOf(Movie* movie, const std::string& what)
{
    // A sequence is null when the movie has none, so the links read from a sequence need at least
    // one Sequence in the movie.
    Sequence* sequence = movie->sequences.empty() ? nullptr : movie->sequences[0];
    if (what == "targets") {
        // Only the first XFunction, Animation, Join and Contact, and the first top-level model's
        // relative model, are read.
        return labels(sequence->xfunctions.at(0)->targets);
    }
    if (what == "xfunction model") {
        return label(sequence->xfunctions.at(0)->model);
    }
    if (what == "animation") {
        return label(sequence->animations.at(0)->model);
    }
    if (what == "join") {
        return label(movie->joins.at(0)->model0) + "/" + label(movie->joins.at(0)->model1);
    }
    if (what == "contact") {
        return label(movie->contacts.at(0)->model0) + "/" + label(movie->contacts.at(0)->model1);
    }
    if (what == "relative") {
        return label(dynamic_cast<Model*>(movie->models.at(0))->relativeModel);
    }
    if (what == "object") {
        // The object of the last top-level model, given as its index in movie->objects, so two
        // objects with the same id can be told apart.
        const BaseObject* object = dynamic_cast<Model*>(movie->models.back())->object;
        for (size_t i = 0; i < movie->objects.size(); ++i) {
            if (movie->objects[i] == object) {
                return std::to_string(i);
            }
        }
        return "-";
    }
    if (what == "functions") {
        std::string text;
        for (const BaseModel* model : movie->models) {
            // One bracketed function per top-level model, for example "[]" for one model with
            // none.
            text += "[" + model->function + "]";
        }
        return text;
    }
    return "unknown link " + what;
}

TEST_F(LinkStep, AModelOrObjectWithoutAnIdIsNeverLinked)
{
    struct Case {
        const char* name;
        const char* movie;  // inside the Movie element
        const char* link;
        const char* expected;
    };
    const char* const enableOne = R"(<Sequence duration="1"><XFunction xfunctiontype="enablemodels" modelids="1"/></Sequence>)";
    const std::string idless = R"(<Model position="1 0 0"/><Model id="1" position="2 0 0"/>)";
    const std::string minusOne = R"(<Model id="-1" position="1 0 0"/><Model id="1" position="2 0 0"/>)";
    const std::string unreadable = R"(<Model id="x" position="1 0 0"/><Model id="1" position="2 0 0"/>)";
    const std::string enableIdless = idless + enableOne;
    const std::string enableMinusOne = minusOne + enableOne;
    const std::string enableUnreadable = unreadable + enableOne;
    // A model or object without an id attribute, or with one that does not read as a number, is
    // matched by no id, no -1 run and no range. An explicit id="-1" or id="0" is matched like any
    // other id.
    const Case cases[] = {
        {"an action naming other models leaves it hidden", enableIdless.c_str(), "targets", "2"},
        {"written as -1 it is a target of the first run", enableMinusOne.c_str(), "targets", "1,2"},
        {"an id that is not a number counts as none", enableUnreadable.c_str(), "targets", "2"},
        {"no range takes it",
         R"(<Model position="1 0 0"/><Model id="0" position="2 0 0"/>
            <Sequence duration="1"><XFunction frommodelid="-5" tomodelid="5"/></Sequence>)",
         "targets", "2"},
        {"nested, it is no top-level Model's relative model",
         R"(<Model id="1" position="1 0 0"/><ModelTransform id="5"><Model position="2 0 0"/></ModelTransform>)",
         "relative", "-"},
        {"nested and written as -1, it is",
         R"(<Model id="1" position="1 0 0"/><ModelTransform id="5"><Model id="-1" position="2 0 0"/></ModelTransform>)",
         "relative", "2"},
        {"an animation without a model id finds neither Model nor transform",
         R"(<Model position="1 0 0"/><ModelTransform position="3 0 0"/><Sequence duration="1"><Animation/></Sequence>)",
         "animation", "-"},
        {"a transform written as -1 is what such an animation finds",
         R"(<ModelTransform position="3 0 0"/><ModelTransform id="-1" position="4 0 0"/>
            <Sequence duration="1"><Animation/></Sequence>)",
         "animation", "T4"},
        {"an x-function without a model id has no model",
         R"(<Model position="1 0 0"/><Sequence duration="1"><XFunction xfunctiontype="createparticles"/></Sequence>)",
         "xfunction model", "-"},
        {"and gives it no function",
         R"(<Model position="1 0 0"/><Sequence duration="1"><XFunction xfunctiontype="createparticles"/></Sequence>)",
         "functions", "[]"},
        {"joins without model ids find nothing", R"(<Model position="1 0 0"/><Join/>)", "join", "-/-"},
        {"contacts without model ids find nothing", R"(<Model position="1 0 0"/><Contact/>)", "contact", "-/-"},
        {"an object without an id is no Model's object",
         R"(<PlokObject size="1 1 1"/><PlokObject id="0" size="1 1 1"/><Model id="1" objectid="0"/>)", "object", "1"},
        {"an object written as 0 is the first of its id",
         R"(<PlokObject id="0" size="1 1 1"/><PlokObject id="0" size="1 1 1"/><Model id="1" objectid="0"/>)",
         "object", "0"},
    };
    for (const Case& c : cases) {
        // Each fragment is wrapped in a Movie element and loaded from text.
        Movie* movie = loadMovieText(std::string("<Movie>") + c.movie + "</Movie>");
        EXPECT_EQ(linkOf(movie, c.link), c.expected) << c.name;
    }
}

// Walk order: 1 (id 5), 2 (3) and 3 (5) in a transform, 4 (-1), 5 (3), 6 (7), 7 (0).
TEST_F(LinkStep, TargetsHoldEachModelOnceWhereItFirstComesInRunOrder)
{
    struct Case {
        const char* name;
        const char* xfunction;
        const char* targets;
    };
    // With from 1 to 0 the range is empty. For modelids "3 3" the runs are -1, 3, 3: run -1 takes
    // model 4, the first 3 takes 2 and 5, the second 3 adds none, giving "4,2,5". For the range -1
    // to 0 with "0 5 -1", run -1 takes 4 and 7, run 0 adds none, run 5 adds 1 and 3, giving
    // "4,7,1,3".
    const Case cases[] = {
        {"an id named twice", R"(frommodelid="1" tomodelid="0" modelids="3 3")", "4,2,5"},
        {"ids repeated between others", R"(frommodelid="1" tomodelid="0" modelids="7 3 8 7 3")", "4,6,2,5"},
        {"-1 named in the list", R"(frommodelid="1" tomodelid="0" modelids="-1 7 -1")", "4,6"},
        {"a range with ids inside it", R"(frommodelid="3" tomodelid="5" modelids="5 3 7 5")", "1,2,3,4,5,6"},
        {"a range that holds -1", R"(frommodelid="-1" tomodelid="0" modelids="0 5 -1")", "4,7,1,3"},
        {"the default range and ids", R"(modelids="5 0 3 5")", "4,7,1,3,2,5"},
    };
    for (const Case& c : cases) {
        // The shared model tree; each case adds only the XFunction's attributes.
        Movie* movie = loadMovieText(std::string(R"(<Movie><Model id="5" position="1 0 0"/>
            <ModelTransform id="9"><Model id="3" position="2 0 0"/><Model id="5" position="3 0 0"/></ModelTransform>
            <Model id="-1" position="4 0 0"/><Model id="3" position="5 0 0"/><Model id="7" position="6 0 0"/>
            <Model id="0" position="7 0 0"/><Sequence duration="1"><XFunction )") +
                                     c.xfunction + "/></Sequence></Movie>");
        EXPECT_EQ(linkOf(movie, "targets"), c.targets) << c.name;
    }
}

// Each model once also when the movie names it through many entries: the list grows
// with the models, not with the models times the entries.
TEST_F(LinkStep, ManyEntriesNamingManyModelsTakeEachModelOnce)
{
    struct Case {
        const char* name;
        int models;
        bool idPerModel;  // model i has id i; else every model has id 1
        std::string xfunction;
    };
    std::string oneHundredThousandOnes;
    for (int i = 0; i < 100000; ++i) {
        oneHundredThousandOnes += "1 ";
    }
    std::string thousandIdsInTheRange;
    // Ids 0, 10, …, 9990, all inside the range 0 to 9999, so the list adds no model that the range
    // does not already hold.
    for (int i = 0; i < 1000; ++i) {
        thousandIdsInTheRange += std::to_string(i * 10) + " ";
    }
    const Case cases[] = {
        {"20,000 models of one id named 100,000 times", 20000, false,
         R"(frommodelid="1" tomodelid="0" modelids=")" + oneHundredThousandOnes + "\""},
        {"1,000 ids inside a range of 10,000 models", 10000, true,
         R"(frommodelid="0" tomodelid="9999" modelids=")" + thousandIdsInTheRange + "\""},
    };
    for (const Case& c : cases) {
        std::string text = "<Movie>";
        for (int i = 0; i < c.models; ++i) {
            const std::string id = c.idPerModel ? std::to_string(i) : "1";
            text += "<Model id=\"" + id + "\" position=\"" + std::to_string(i) + " 0 0\"/>\n";
        }
        Movie* movie = loadMovieText(text + "<Sequence duration=\"1\"><XFunction " + c.xfunction + "/></Sequence></Movie>");
        const std::vector<Model*>& targets = movie->sequences[0]->xfunctions[0]->targets;
        // ASSERT ends the test at the first mismatch instead of reporting thousands of failures.
        ASSERT_EQ(targets.size(), size_t(c.models)) << c.name;
        for (int i = 0; i < c.models; ++i) {
            ASSERT_EQ(targets[size_t(i)], movie->models[size_t(i)]) << c.name << ", target " << i;
        }
    }
}

TEST_F(LinkStep, AWrittenMovieKeepsItsMissingIds)
{
    // The first object and model have no id, the ModelTransform has none, and the last model is
    // written with id -1.
    Movie* first = loadMovieText(R"(<Movie><PlokObject size="1 1 1"/><PlokObject id="3" size="1 1 1"/>
        <Model objectid="3" position="1 0 0"/><ModelTransform position="2 0 0"/><Model id="-1" objectid="3"/></Movie>)");
    const std::string written = first->toXml();
    EXPECT_NE(written.find("  <PlokObject size="), std::string::npos) << written;
    EXPECT_NE(written.find("  <Model objectid=\"3\" position=\"1 0 0\""), std::string::npos) << written;
    EXPECT_NE(written.find("<ModelTransform position=\"2 0 0\""), std::string::npos) << written;
    EXPECT_NE(written.find("  <Model id=\"-1\" objectid=\"3\""), std::string::npos) << written;
    // Loading the written text and writing it again must give the same text, and an explicit -1
    // must still count as an id.
    Movie* second = loadMovieText(written);
    EXPECT_EQ(second->toXml(), written);
    EXPECT_FALSE(second->objects[0]->hasId);
    EXPECT_FALSE(second->models[0]->hasId);
    EXPECT_FALSE(second->models[1]->hasId);
    EXPECT_TRUE(second->models[2]->hasId);
}

// The link step as a plain walk of the model tree, the way it was before the index.
void walk(const std::vector<BaseModel*>& list, const std::function<void(BaseModel*)>& visit)
{
    // Pre-order: each transform is visited before its children, and the children come before the
    // next entry of the parent list.
    for (BaseModel* entry : list) {
        visit(entry);
        if (ModelTransform* transform = dynamic_cast<ModelTransform*>(entry)) {
            walk(transform->children, visit);
        }
    }
}

Model* lastModelByWalk(Movie* movie, int id)
{
    // Overwritten on each match, so the last Model in walk order with this id wins; transforms and
    // models without an id are skipped.
    Model* found = nullptr;
    walk(movie->models, [&](BaseModel* entry) {
        Model* model = dynamic_cast<Model*>(entry);
        if (model != nullptr && model->hasId && model->id == id) {
            found = model;
        }
    });
    return found;
}

BaseModel* lastEntryByWalk(Movie* movie, int id)
{
    // Like lastModelByWalk but a ModelTransform can match too, as animations link to either.
    BaseModel* found = nullptr;
    walk(movie->models, [&](BaseModel* entry) {
        if (entry->hasId && entry->id == id) {
            found = entry;
        }
    });
    return found;
}

// One run for -1, then one for each entry of modelids, each a walk of the tree;
// a Model that an earlier run took is not taken again.
std::vector<Model*> targetsByWalk(Movie* movie, const XFunction& xfunction)
{
    // The -1 run comes first, so a model with id -1 leads the targets before any listed id.
    std::vector<int> values{-1};
    values.insert(values.end(), xfunction.modelids.begin(), xfunction.modelids.end());
    std::vector<Model*> targets;
    for (int value : values) {
        walk(movie->models, [&](BaseModel* entry) {
            Model* model = dynamic_cast<Model*>(entry);
            if (model == nullptr || !model->hasId) {
                return;
            }
            // An empty range when frommodelid is greater than tomodelid.
            const bool inRange = xfunction.frommodelid <= model->id && model->id <= xfunction.tomodelid;
            // A linear search of earlier picks, run only on the small random movies.
            const bool taken = std::find(targets.begin(), targets.end(), model) != targets.end();
            if ((model->id == value || inRange) && !taken) {
                targets.push_back(model);
            }
        });
    }
    return targets;
}

// A random movie: a few ids shared by many records, models nested up to three
// deep, every id sometimes left out or unreadable.
std::string randomMovie(std::mt19937& random)
{
    // A value in 0 to n−1.
    auto below = [&random](int n) { return int(random() % unsigned(n)); };
    auto id = [&](const char* name) -> std::string {
        // One time in ten the attribute is left out and one in ten it is "x"; otherwise it is a
        // value from -2 to 5, so ids are shared by many records.
        const int pick = below(10);
        if (pick == 0) {
            return "";
        }
        if (pick == 1) {
            return std::string(" ") + name + "=\"x\"";
        }
        return std::string(" ") + name + "=\"" + std::to_string(below(8) - 2) + "\"";
    };
    std::ostringstream text;
    text << "<Movie>";
    for (int i = below(5); i > 0; --i) {
        text << "<PlokObject" << id("id") << " size=\"1 1 1\"/>";
    }
    // Counts up for each model, transform and x-function type, so labels and function names are
    // all distinct.
    int label = 0;
    std::function<void(int)> models = [&](int depth) {
        for (int i = below(6); i > 0; --i) {
            // One entry in four becomes a transform while the depth is under three, giving at most
            // three nested levels.
            if (depth < 3 && below(4) == 0) {
                text << "<ModelTransform" << id("id") << " position=\"" << label++ << " 0 0\">";
                models(depth + 1);
                text << "</ModelTransform>";
            } else {
                text << "<Model" << id("id") << id("objectid") << id("relativemodelid") << " position=\"" << label++
                     << " 0 0\"/>";
            }
        }
    };
    models(0);
    // Joins and contacts come in pairs, zero to two of each.
    for (int i = below(3); i > 0; --i) {
        text << "<Join" << id("modelid0") << id("modelid1") << "/><Contact" << id("modelid0") << id("modelid1") << "/>";
    }
    // One or two sequences, so a later x-function can give a model a new function.
    for (int s = 1 + below(2); s > 0; --s) {
        text << "<Sequence duration=\"1\">";
        for (int i = below(3); i > 0; --i) {
            text << "<Animation" << id("modelid") << "/>";
        }
        for (int i = below(3); i > 0; --i) {
            text << "<XFunction xfunctiontype=\"type" << label++ << "\"" << id("modelid") << id("frommodelid")
                 << id("tomodelid") << " modelids=\"";
            for (int n = below(4); n > 0; --n) {
                text << below(8) - 2 << ' ';
            }
            text << "\"/>";
        }
        text << "</Sequence>";
    }
    text << "</Movie>";
    return text.str();
}

TEST_F(LinkStep, TheIndexLinksLikeAPlainWalkOfTheTree)
{
    // A fixed seed makes each failing movie reproducible, and SCOPED_TRACE prints its text.
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        const std::string text = randomMovie(random);
        SCOPED_TRACE(text);
        Movie* movie = loadMovieText(text);
        // Every Model in walk order, nested ones included, in the same order functions uses below.
        std::vector<Model*> models;
        walk(movie->models, [&](BaseModel* entry) {
            if (Model* model = dynamic_cast<Model*>(entry)) {
                models.push_back(model);
            }
        });
        for (Model* model : models) {
            BaseObject* object = nullptr;
            // The first object with a matching id is taken, unlike models, where the last in walk
            // order wins.
            for (BaseObject* candidate : movie->objects) {
                if (candidate->hasId && candidate->id == model->objectid) {
                    object = candidate;
                    break;
                }
            }
            ASSERT_EQ(model->object, object) << label(model);
        }
        // Only top-level Models are checked for their relative model.
        for (BaseModel* entry : movie->models) {
            if (Model* model = dynamic_cast<Model*>(entry)) {
                ASSERT_EQ(model->relativeModel, lastModelByWalk(movie, model->relativemodelid)) << label(model);
            }
        }
        for (const Join* join : movie->joins) {
            ASSERT_EQ(join->model0, lastModelByWalk(movie, join->modelid0));
            ASSERT_EQ(join->model1, lastModelByWalk(movie, join->modelid1));
        }
        for (const Contact* contact : movie->contacts) {
            ASSERT_EQ(contact->model0, lastModelByWalk(movie, contact->modelid0));
            ASSERT_EQ(contact->model1, lastModelByWalk(movie, contact->modelid1));
        }
        // Expected function of each Model: the type of the last x-function, over all sequences in
        // order, whose modelid is the Model's id; empty when there is none.
        std::vector<std::string> functions(models.size());
        for (const Sequence* sequence : movie->sequences) {
            for (const Animation* animation : sequence->animations) {
                ASSERT_EQ(animation->model, lastEntryByWalk(movie, animation->modelid));
            }
            for (const XFunction* xfunction : sequence->xfunctions) {
                ASSERT_EQ(xfunction->model, lastModelByWalk(movie, xfunction->modelid));
                ASSERT_EQ(labels(xfunction->targets), labels(targetsByWalk(movie, *xfunction)));
                for (size_t i = 0; i < models.size(); ++i) {
                    // A Model without an id gets no function, even when the x-function has no
                    // modelid either.
                    if (models[i]->hasId && models[i]->id == xfunction->modelid) {
                        functions[i] = xfunction->xfunctiontype;
                    }
                }
            }
        }
        for (size_t i = 0; i < models.size(); ++i) {
            ASSERT_EQ(models[i]->function, functions[i]) << label(models[i]);
        }
    }
}

}  // namespace
