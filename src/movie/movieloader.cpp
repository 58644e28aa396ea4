/*
 * Reads a movie XML file through expat and parseWords into a Movie tree, then links it. The start
 * handler opens records and hangs them on the records kept in file-scope state, and the end
 * handler closes some of them again; readMovie resets that state before each file.
 * resolveMovieReferences then builds a ModelIndex of id and walk-position pairs, sorted by id. It
 * links objects, joint and contact models, attached models, animations and XFunctions by id.
 * Bodies, joints and contacts are made last, because they need the links and the loaded objects.
 */
#include "movie/movieloader.h"

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#include "kit/fatal.h"
#include "kit/regularfile.h"
#include "kit/values.h"
#include "kit/wordreader.h"
#include "motion/joins.h"
#include "movie/timeditems.h"
#include "scene/brick.h"
#include "scene/models.h"
#include "scene/modeltransform.h"
#include "scene/objects.h"

namespace {

const char* const kSourceName = "movieloader";

// What is open while the file is read.
Movie* root = nullptr;
Sequence* sequence = nullptr;
Camera* camera = nullptr;
CameraElement* cameraelement = nullptr;
Animation* animation = nullptr;
TextChunk* textchunk = nullptr;
ModelTransform* modeltransform = nullptr;  // innermost open transform
// A Point goes to the eye list while eye is set, even inside a LookAt, and to the look-at list
// only when eye is clear.
bool eye = false;
bool lookat = false;
// Open ModelTransform elements; one past the limit stops the parser.
int transformDepth = 0;
// Lets readMovie tell a stop for nesting depth apart from an XML error, since both end parseWords
// with false.
bool tooDeep = false;
// The handlers get no user data, so the start handler finds the parser here when it must stop it.
XML_Parser openParser = nullptr;

using ValueSetter = std::function<void(const char* value)>;
using AttributeTable = std::initializer_list<std::pair<const char*, ValueSetter>>;

// Sets the fields that the element knows; any other attribute is skipped with its value.
void readAttributes(const char** attributes, AttributeTable table)
{
    // Names and values come in pairs ending at a null name. The first table entry with a matching
    // name runs. A repeated attribute runs its setter again, so its last value stays.
    for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
        for (const auto& entry : table) {
            if (std::strcmp(attributes[i], entry.first) == 0) {
                entry.second(attributes[i + 1]);
                break;
            }
        }
    }
}

// Numbers the text does not supply keep what the field held.
ValueSetter vec2(Vec2f& field)
{
    return [&field](const char* value) {
        float x = field.x, y = field.y;
        parseFloat2(value, x, y);
        field = Vec2f(x, y);
    };
}

ValueSetter vec3(Vec3f& field)
{
    // As vec2: parseFloat3 gets the field's own numbers first, so "1 2" changes x and y and keeps
    // z.
    return [&field](const char* value) {
        float x = field.x, y = field.y, z = field.z;
        parseFloat3(value, x, y, z);
        field = Vec3f(x, y, z);
    };
}

// Axis x, y, z and the angle in degrees; what is missing keeps the rotation's own.
ValueSetter rotation(Quaternion& field)
{
    return [&field](const char* value) {
        float angle = 0.0f, x = 0.0f, y = 0.0f, z = 0.0f;
        field.toAxisAngle(angle, x, y, z);
        // The text gives the axis first and the angle last, for example "0 0 1 90" for a quarter
        // turn about z.
        parseFloat4(value, x, y, z, angle);
        field.makeRotation(angle, x, y, z);
    };
}

ValueSetter number(float& field)
{
    return [&field](const char* value) { parseFloat(value, field); };
}

ValueSetter integer(int& field)
{
    return [&field](const char* value) { parseInt(value, field); };
}

ValueSetter text(std::string& field)
{
    return [&field](const char* value) { parseString(value, field); };
}

ValueSetter flag(bool& field)
{
    return [&field](const char* value) { parseBool(value, field); };
}

// An id that cannot be read counts as none. A value that leaves 0 as it was is read
// once more into 1: only the number 0 replaces that too.
ValueSetter identity(int& id, bool& hasId)
{
    return [&id, &hasId](const char* value) {
        // For "7", read becomes 7 and the id is set. For "0", read stays 0 but check becomes 0, so
        // the id is 0. For text that is no number, read stays 0 and check stays 1, so hasId is
        // false and the id is kept.
        int read = 0;
        parseInt(value, read);
        int check = 1;
        if (read == 0) {
            parseInt(value, check);
        }
        hasId = read != 0 || check == 0;
        if (hasId) {
            id = read;
        }
    };
}

// Appends a model to the open transform, or to the movie's top level.
void placeModel(BaseModel* model)
{
    if (modeltransform != nullptr) {
        modeltransform->children.push_back(model);
    } else {
        root->models.push_back(model);
    }
}

bool is(const char* name, const char* element) { return std::strcmp(name, element) == 0; }

void startCameraElements(const char* name, const char** attributes)
{
    if (is(name, "Camera")) {
        // Every check names kSourceName as its source, and a record outside its required parent
        // fails here.
        REQUIRE_THAT(sequence!=0 && "Camera must be defined in a sequence", kSourceName);
        camera = new Camera();
        // A camera stored before is dropped; its elements stay with it.
        sequence->camera = camera;
    } else if (is(name, "CameraElement")) {
        REQUIRE_THAT(camera!=0, kSourceName);
        // cameraelement is not cleared at its end tag, so it stays the last element opened, and a
        // later Eye, LookAt or Point still passes its check.
        cameraelement = new CameraElement();
        camera->elements.push_back(cameraelement);
        readAttributes(attributes, {{"duration", number(cameraelement->duration)},
                                    {"eyetype", text(cameraelement->eyetype)},
                                    {"lookattype", text(cameraelement->lookattype)},
                                    {"interpolationfunction", text(cameraelement->interpolationfunction)}});
    } else if (is(name, "LookAt")) {
        REQUIRE_THAT(cameraelement!=0, kSourceName);
        lookat = true;
    } else if (is(name, "Eye")) {
        REQUIRE_THAT(cameraelement!=0, kSourceName);
        eye = true;
    } else if (is(name, "Point")) {
        REQUIRE_THAT(cameraelement!=0, kSourceName);
        REQUIRE_THAT(eye || lookat, kSourceName);
        std::vector<Vec3f*>& points = eye ? cameraelement->eyePoints : cameraelement->lookAtPoints;
        // Only a position attribute adds a point, and each one adds its own heap Vec3f. Numbers it
        // lacks keep those of a default Vec3f.
        readAttributes(attributes, {{"position", [&points](const char* value) {
                                         Vec3f point;
                                         vec3(point)(value);
                                         points.push_back(new Vec3f(point));
                                     }}});
    }
}

void startSequenceItems(const char* name, const char** attributes)
{
    if (is(name, "TextChunk")) {
        REQUIRE_THAT(sequence!=0, kSourceName);
        textchunk = new TextChunk();
        sequence->textchunks.push_back(textchunk);
        readAttributes(attributes,
                       {{"starttime", number(textchunk->starttime)}, {"endtime", number(textchunk->endtime)}});
    } else if (is(name, "Text")) {
        REQUIRE_THAT(textchunk!=0, kSourceName);
        Text* item = new Text();
        textchunk->texts.push_back(item);
        readAttributes(attributes, {{"loadfont", text(item->loadfont)},
                                    {"writetext", text(item->writetext)},
                                    {"position", vec2(item->position)},
                                    {"color", vec3(item->color)},
                                    {"size", number(item->size)}});
        // The font is loaded during parsing, right after the attributes it needs are read.
        item->loadFont();
    } else if (is(name, "Tiles")) {
        REQUIRE_THAT(sequence!=0, kSourceName);
        Tiles* tiles = new Tiles();
        sequence->tiles.push_back(tiles);
        readAttributes(attributes, {{"loadimage", text(tiles->loadimage)},
                                    {"starttime", number(tiles->starttime)},
                                    {"endtime", number(tiles->endtime)}});
        tiles->load();
    } else if (is(name, "SpecialEffects") || is(name, "Particles") || is(name, "XFunctions") ||
               is(name, "Animations")) {
        // These container elements create nothing; they only require an open sequence.
        REQUIRE_THAT(sequence!=0, kSourceName);
    } else if (is(name, "SpecialEffect")) {
        REQUIRE_THAT(sequence!=0, kSourceName);
        SpecialEffect* effect = new SpecialEffect();
        sequence->specialeffects.push_back(effect);
        readAttributes(attributes, {{"type", text(effect->type)},
                                    {"starttime", number(effect->starttime)},
                                    {"endtime", number(effect->endtime)}});
    } else if (is(name, "Particle")) {
        REQUIRE_THAT(sequence!=0, kSourceName);
        // Particles are owned by their sequence through unique_ptr, while the other records are
        // plain pointers.
        sequence->particles.push_back(std::make_unique<Particle>());
        Particle* particle = sequence->particles.back().get();
        readAttributes(attributes, {{"type", text(particle->type)},
                                    {"position", vec3(particle->position)},
                                    {"velocity", vec3(particle->velocity)},
                                    {"fadetime", number(particle->fadetime)}});
    } else if (is(name, "XFunction")) {
        REQUIRE_THAT(sequence!=0, kSourceName);
        XFunction* xfunction = new XFunction();
        sequence->xfunctions.push_back(xfunction);
        readAttributes(attributes,
                       {{"modelid", integer(xfunction->modelid)},
                        {"xfunctiontype", text(xfunction->xfunctiontype)},
                        {"timer1", number(xfunction->timer1)},
                        {"modelids", [xfunction](const char* value) { parseIntList(value, xfunction->modelids); }},
                        {"frommodelid", integer(xfunction->frommodelid)},
                        {"tomodelid", integer(xfunction->tomodelid)}});
    }
}

void startAnimationElements(const char* name, const char** attributes)
{
    if (is(name, "Animation")) {
        REQUIRE_THAT(sequence!=0, kSourceName);
        // animation is cleared at the end of its element, so a key outside an Animation fails its
        // check.
        animation = new Animation();
        sequence->animations.push_back(animation);
        readAttributes(attributes, {{"modelid", integer(animation->modelid)},
                                    {"interpolationfunction", text(animation->interpolationfunction)},
                                    {"loop", flag(animation->loop)}});
    } else if (is(name, "KeyFramePosition")) {
        REQUIRE_THAT(animation!=0, kSourceName);
        KeyFramePosition* key = new KeyFramePosition();
        animation->positions.push_back(key);
        readAttributes(attributes, {{"keytime", number(key->keytime)},
                                    {"interpolationfunction", text(key->interpolationfunction)},
                                    {"position", vec3(key->position)}});
    } else if (is(name, "KeyFrameRotation")) {
        REQUIRE_THAT(animation!=0, kSourceName);
        KeyFrameRotation* key = new KeyFrameRotation();
        animation->rotations.push_back(key);
        readAttributes(attributes, {{"keytime", number(key->keytime)},
                                    {"interpolationfunction", text(key->interpolationfunction)},
                                    {"rotation", rotation(key->rotation)}});
    } else if (is(name, "KeyFrameForce")) {
        REQUIRE_THAT(animation!=0, kSourceName);
        KeyFrameForce* key = new KeyFrameForce();
        animation->forces.push_back(key);
        readAttributes(attributes, {{"keytime", number(key->keytime)},
                                    {"linearvelocity", vec3(key->linearvelocity)},
                                    {"position", vec3(key->position)},
                                    {"angularvelocity", vec3(key->angularvelocity)},
                                    {"rotation", rotation(key->rotation)}});
    }
}

void startMovieParts(const char* name, const char** attributes)
{
    if (is(name, "Sounds") || is(name, "Objects") || is(name, "Models") || is(name, "Joins") ||
        is(name, "Contacts")) {
        REQUIRE_THAT(root!=0, kSourceName);
    } else if (is(name, "Sound")) {
        REQUIRE_THAT(root!=0, kSourceName);
        Sound* sound = new Sound();
        root->sounds.push_back(sound);
        readAttributes(attributes, {{"filename", text(sound->filename)}, {"starttime", number(sound->starttime)}});
    } else if (is(name, "Object")) {
        REQUIRE_THAT(root!=0, kSourceName);
        Object* object = new Object();
        root->objects.push_back(object);
        // hasId starts false, so an Object without an id attribute is never found by id.
        object->hasId = false;
        readAttributes(attributes, {{"id", identity(object->id, object->hasId)},
                                    {"filename", text(object->filename)},
                                    {"objectname", text(object->objectname)}});
    } else if (is(name, "PlokObject")) {
        REQUIRE_THAT(root!=0, kSourceName);
        PlokObject* brick = new PlokObject();
        root->objects.push_back(brick);
        brick->hasId = false;
        readAttributes(attributes, {{"id", identity(brick->id, brick->hasId)},
                                    {"color", integer(brick->color)},
                                    {"size", vec3(brick->size)}});
    } else if (is(name, "Model")) {
        REQUIRE_THAT(root!=0, kSourceName);
        Model* model = new Model();
        placeModel(model);
        model->hasId = false;
        readAttributes(attributes, {{"id", identity(model->id, model->hasId)},
                                    {"objectid", integer(model->objectid)},
                                    {"castshadow", flag(model->castshadow)},
                                    {"position", vec3(model->position)},
                                    {"rotation", rotation(model->rotation)},
                                    {"physicalbased", flag(model->physicalbased)},
                                    {"animatephysics", flag(model->animatephysics)},
                                    {"collisiontype", integer(model->collisiontype)},
                                    {"boxsize", vec3(model->boxsize)},
                                    {"mass", number(model->mass)},
                                    {"relative", vec3(model->relative)},
                                    {"relativemodelid", integer(model->relativemodelid)},
                                    {"function", text(model->function)}});
    } else if (is(name, "ModelTransform")) {
        REQUIRE_THAT(root!=0, kSourceName);
        // The depth is counted before the check. With a limit of N, the element at depth N + 1
        // stops the parser and is never created.
        if (++transformDepth > kMaxModelTransformNesting) {
            tooDeep = true;
            if (openParser != nullptr) {
                // XML_FALSE makes the stop final, so the parse returns an error and readMovie
                // reports the nesting.
                XML_StopParser(openParser, XML_FALSE);
            }
            return;
        }
        ModelTransform* transform = new ModelTransform();
        transform->hasId = false;
        readAttributes(attributes, {{"id", identity(transform->id, transform->hasId)},
                                    {"position", vec3(transform->position)},
                                    {"rotation", rotation(transform->rotation)}});
        // The parent is the transform open before this one, and placeModel still adds the new
        // transform to that parent before it becomes the innermost.
        transform->parent = modeltransform;
        placeModel(transform);
        modeltransform = transform;
    } else if (is(name, "Join")) {
        REQUIRE_THAT(root!=0, kSourceName);
        Join* join = new Join();
        root->joins.push_back(join);
        // A Join's id is read with integer, not identity, so there is no hasId.
        readAttributes(attributes, {{"id", integer(join->id)},
                                    {"modelid0", integer(join->modelid0)},
                                    {"modelid1", integer(join->modelid1)},
                                    {"position", vec3(join->position)}});
    } else if (is(name, "Contact")) {
        REQUIRE_THAT(root!=0, kSourceName);
        Contact* contact = new Contact();
        root->contacts.push_back(contact);
        readAttributes(attributes, {{"id", integer(contact->id)},
                                    {"modelid0", integer(contact->modelid0)},
                                    {"modelid1", integer(contact->modelid1)}});
    }
}

}  // namespace

void movieStartElement(void*, const char* name, const char** attributes)
{
    if (is(name, "Movie")) {
        // Each Movie element makes a new root, so the last one in the file is returned.
        root = new Movie();
    } else if (is(name, "Sequence")) {
        REQUIRE_THAT(root!=0, kSourceName);
        sequence = new Sequence();
        root->sequences.push_back(sequence);
        readAttributes(attributes, {{"duration", number(sequence->duration)}});
    } else {
        // Each group ignores names it does not know, so an unknown element creates nothing.
        startCameraElements(name, attributes);
        startSequenceItems(name, attributes);
        startAnimationElements(name, attributes);
        startMovieParts(name, attributes);
    }
}

void movieEndElement(void*, const char* name)
{
    // Only these elements close any state; sequence, camera and cameraelement stay open until the
    // next of their kind.
    if (is(name, "Eye")) {
        eye = false;
    } else if (is(name, "LookAt")) {
        lookat = false;
    } else if (is(name, "Animation")) {
        animation = nullptr;
    } else if (is(name, "TextChunk")) {
        textchunk = nullptr;
    } else if (is(name, "ModelTransform")) {
        // The guard keeps the depth from going below zero.
        if (transformDepth > 0) {
            --transformDepth;
        }
        if (modeltransform != nullptr) {
            modeltransform = modeltransform->parent;
        }
    }
}

Movie* readMovie(const char* fileName)
{
    const LoadingFile loading(fileName);
    // Each file starts with nothing open.
    root = nullptr;
    sequence = nullptr;
    camera = nullptr;
    cameraelement = nullptr;
    animation = nullptr;
    textchunk = nullptr;
    modeltransform = nullptr;
    eye = false;
    lookat = false;
    transformDepth = 0;
    tooDeep = false;
    // A null encoding lets expat take the encoding from the document itself.
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        outOfMemoryExit();
    }
    XML_SetElementHandler(parser, movieStartElement, movieEndElement);
    // Set before parsing, because the start handler may need to stop this parser.
    openParser = parser;
    FILE* file = openRegularFile(fileName, "r");
    if (file == nullptr) {
        fatalExit(stdout, 1, "Error in loading file %s\n", fileName);
    }
    int errorLine = 0;
    if (!parseWords(parser, file, errorLine)) {
        // The nesting check comes first: a stopped parser's error code only says that parsing was
        // aborted.
        if (tooDeep) {
            fatalExit(stderr, 1,
                      "Error in loading file %s: ModelTransform elements nested deeper than %d at line %d\n",
                      fileName, kMaxModelTransformNesting, errorLine);
        }
        fatalExit(stderr, 1, "%s at line %d\n", XML_ErrorString(XML_GetErrorCode(parser)), errorLine);
    }
    std::fclose(file);
    openParser = nullptr;
    XML_ParserFree(parser);
    // A document without a Movie element is reported like a Sequence outside one.
    REQUIRE_THAT(root!=0, kSourceName);
    return root;
}

Movie* loadMovie(const char* fileName)
{
    // The references can be resolved only once the whole tree is read, since ids may point forward
    // in the file.
    Movie* movie = readMovie(fileName);
    resolveMovieReferences(movie);
    return movie;
}

namespace {

using IdEntry = std::pair<int, size_t>;
using IdEntries = std::vector<IdEntry>::const_iterator;

// Only the id is compared, so equal_range and the bounds find every position of one id.
bool idBefore(const IdEntry& a, const IdEntry& b) { return a.first < b.first; }

// The entries of the index with the id: its Models in walk order.
std::pair<IdEntries, IdEntries> entriesWithId(const ModelIndex& index, int id)
{
    // byId is sorted by id and then by position, so the entries of one id come in walk order.
    return std::equal_range(index.byId.begin(), index.byId.end(), IdEntry(id, 0), idBefore);
}

// The Models of the index whose id equals the value or lies in the range, as
// positions in walk order.
std::vector<size_t> targetPositions(const ModelIndex& index, int value, int from, int to)
{
    std::vector<size_t> positions;
    // An empty range such as 1..0 takes nothing. The range's entries come ordered by id, so they
    // are sorted into walk order.
    if (from <= to) {
        const auto first = std::lower_bound(index.byId.begin(), index.byId.end(), IdEntry(from, 0), idBefore);
        const auto last = std::upper_bound(first, index.byId.end(), IdEntry(to, 0), idBefore);
        for (auto entry = first; entry != last; ++entry) {
            positions.push_back(entry->second);
        }
        std::sort(positions.begin(), positions.end());
    }
    // A value inside the range is already counted, so its Models are not added twice.
    if (from <= value && value <= to) {
        return positions;
    }
    const auto equal = entriesWithId(index, value);
    std::vector<size_t> merged;
    merged.reserve(positions.size() + size_t(equal.second - equal.first));
    auto fromRange = positions.begin();
    // Both inputs are ascending positions, so the merge keeps walk order. Value lies outside the
    // range here, so no position appears twice.
    for (auto entry = equal.first; entry != equal.second; ++entry) {
        while (fromRange != positions.end() && *fromRange < entry->second) {
            merged.push_back(*fromRange++);
        }
        merged.push_back(entry->second);
    }
    merged.insert(merged.end(), fromRange, positions.end());
    return merged;
}

// The last Model of the id in walk order, or none.
Model* lastModelWithId(const ModelIndex& index, int id)
{
    const auto equal = entriesWithId(index, id);
    // The entry before the end of the equal run is the latest in walk order.
    return equal.first == equal.second ? nullptr : index.models[std::prev(equal.second)->second];
}

}  // namespace

ModelIndex indexModels(const std::vector<BaseModel*>& models)
{
    ModelIndex index;
    // Depth first in file order, with a stack of lists instead of recursion.
    std::vector<std::pair<const std::vector<BaseModel*>*, size_t>> open{{&models, 0}};
    while (!open.empty()) {
        auto& [list, next] = open.back();
        // A finished list is popped. Its parent's counter already points past the transform, so
        // the walk resumes after it.
        if (next == list->size()) {
            open.pop_back();
            continue;
        }
        BaseModel* entry = (*list)[next++];
        if (Model* model = dynamic_cast<Model*>(entry)) {
            if (model->hasId) {
                // Only Models with an id enter byId, but every Model gets a walk position in
                // models.
                index.byId.emplace_back(model->id, index.models.size());
                // Both Models and ModelTransforms enter lastById, and a later entry of an id
                // overwrites an earlier one.
                index.lastById[model->id] = model;
            }
            index.models.push_back(model);
        } else if (ModelTransform* transform = dynamic_cast<ModelTransform*>(entry)) {
            if (transform->hasId) {
                index.lastById[transform->id] = transform;
            }
            open.emplace_back(&transform->children, 0);
        }
    }
    // Pairs sort by id and then by walk position.
    std::sort(index.byId.begin(), index.byId.end());
    return index;
}

void linkModelObjects(const ModelIndex& index, Movie* movie)
{
    // The first object of each id in file order.
    std::unordered_map<int, BaseObject*> objects;
    for (BaseObject* object : movie->objects) {
        if (object->hasId) {
            // emplace keeps the first object of an id, and Models whose objectid matches none keep
            // their object.
            objects.emplace(object->id, object);
        }
    }
    for (Model* model : index.models) {
        const auto found = objects.find(model->objectid);
        if (found != objects.end()) {
            model->object = found->second;
        }
    }
}

void linkJoinModels(const ModelIndex& index, Join* join)
{
    // An id that matches no Model leaves the field as it was.
    if (Model* model = lastModelWithId(index, join->modelid0)) {
        join->model0 = model;
    }
    if (Model* model = lastModelWithId(index, join->modelid1)) {
        join->model1 = model;
    }
}

void linkContactModels(const ModelIndex& index, Contact* contact)
{
    if (Model* model = lastModelWithId(index, contact->modelid0)) {
        contact->model0 = model;
    }
    if (Model* model = lastModelWithId(index, contact->modelid1)) {
        contact->model1 = model;
    }
}

void linkRelativeModel(const ModelIndex& index, Model* model)
{
    if (Model* other = lastModelWithId(index, model->relativemodelid)) {
        model->relativeModel = other;
    }
}

void linkAnimationModel(const ModelIndex& index, Animation* animation)
{
    const auto found = index.lastById.find(animation->modelid);
    if (found != index.lastById.end()) {
        // This looks in lastById, so an animation can drive a ModelTransform as well as a Model.
        animation->model = found->second;
    }
}

void linkXFunctionModel(const ModelIndex& index, XFunction* xfunction)
{
    // Every Model of the id gets the function. The XFunction keeps the last one in walk order.
    for (size_t position : targetPositions(index, xfunction->modelid, 1, 0)) {
        Model* model = index.models[position];
        xfunction->model = model;
        model->function = xfunction->xfunctiontype;
    }
}

void collectXFunctionTargets(const ModelIndex& index, XFunction* xfunction)
{
    const int from = xfunction->frommodelid;
    const int to = xfunction->tomodelid;
    // The first run takes the range and the Models of -1; a later entry of the list
    // adds only the Models of an id that no run took before.
    for (size_t position : targetPositions(index, -1, from, to)) {
        xfunction->targets.push_back(index.models[position]);
    }
    // -1 counts as taken because the first run already added its Models.
    std::unordered_set<int> taken{-1};
    for (int value : xfunction->modelids) {
        // A value inside the range, or one already seen, adds nothing.
        if ((from <= value && value <= to) || !taken.insert(value).second) {
            continue;
        }
        const auto equal = entriesWithId(index, value);
        for (auto entry = equal.first; entry != equal.second; ++entry) {
            xfunction->targets.push_back(index.models[entry->second]);
        }
    }
}

void createModelBodies(const ModelIndex& index)
{
    // Attached Models come second, so the Model they follow has its body whatever
    // the file order.
    for (Model* model : index.models) {
        if (model->physicalbased && model->relativeModel == nullptr) {
            model->createBody();
        }
    }
    for (Model* model : index.models) {
        if (model->physicalbased && model->relativeModel != nullptr) {
            model->createBody();
        }
    }
}

void resolveMovieReferences(Movie* movie)
{
    const std::vector<BaseModel*>& tree = movie->models;
    const ModelIndex index = indexModels(tree);
    // Objects are linked and loaded before the centres, which need their data.
    linkModelObjects(index, movie);
    for (Join* join : movie->joins) {
        linkJoinModels(index, join);
    }
    for (BaseObject* object : movie->objects) {
        object->load();
    }
    for (Contact* contact : movie->contacts) {
        linkContactModels(index, contact);
    }
    // Only the top-level entries are looked at here, not the children of transforms.
    for (BaseModel* entry : tree) {
        if (Model* model = dynamic_cast<Model*>(entry)) {
            linkRelativeModel(index, model);
        }
    }
    for (BaseModel* entry : tree) {
        Model* model = dynamic_cast<Model*>(entry);
        // A Model without an object keeps its centre and box as they were.
        if (model == nullptr || model->object != nullptr) {
            // Each top-level entry computes its centre, transforms included.
            entry->computeCentre();
        }
    }
    for (Sequence* sequence : movie->sequences) {
        for (Animation* animation : sequence->animations) {
            linkAnimationModel(index, animation);
        }
        for (XFunction* xfunction : sequence->xfunctions) {
            linkXFunctionModel(index, xfunction);
        }
        for (XFunction* xfunction : sequence->xfunctions) {
            collectXFunctionTargets(index, xfunction);
        }
    }
    // Bodies come after the attached-model links that createModelBodies orders by. Joints and
    // contacts come after the bodies, since they read bodyIndex.
    createModelBodies(index);
    for (Join* join : movie->joins) {
        join->create();
    }
    for (Contact* contact : movie->contacts) {
        contact->apply();
    }
}
