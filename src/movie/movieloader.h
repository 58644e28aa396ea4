// The movie reader: a movie file into a Movie, then the link step that turns ids
// into pointers and readies objects, bodies, joints and contacts.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "movie/records.h"

struct Model;
struct Join;
struct Contact;
struct XFunction;

// ModelTransforms nest at most this deep; the walks over the models recurse through
// them, and a deeper file could overflow the stack.
constexpr int kMaxModelTransformNesting = 1000;

// Reads and links the movie. A file that cannot be opened, malformed XML and
// ModelTransforms nested deeper than the limit end the process with exit code 1; an
// element outside the record it needs ends it with exit code 3. Needs a current GL context: texts load fonts and tiles load images.
Movie* loadMovie(const char* fileName);
// The reader alone, without the link step; it ends the process as loadMovie does and
// needs the same GL context.
Movie* readMovie(const char* fileName);

// The parser's element handlers; the user data is not used.
void movieStartElement(void* userData, const char* name, const char** attributes);
void movieEndElement(void* userData, const char* name);

// The link step, run once by loadMovie.
void resolveMovieReferences(Movie* movie);

// The models of a movie by id, made by one walk of the tree (depth first in file
// order, each transform before its children), so that every link is found without
// walking the tree again. Models and transforms whose element gave no id are in no
// table but `models`.
struct ModelIndex {
    // Every Model in walk order, with or without an id.
    std::vector<Model*> models;
    // Id and position in `models` of every Model that has an id, ascending: the
    // Models of one id, or of a range of ids, in walk order.
    std::vector<std::pair<int, size_t>> byId;
    // Per id, the last Model or ModelTransform in walk order: what animations link to.
    std::unordered_map<int, BaseModel*> lastById;
};

ModelIndex indexModels(const std::vector<BaseModel*>& models);

// The links of the link step. For every single model link the last Model in walk
// order wins; an id that matches nothing leaves the link as it was.
void linkModelObjects(const ModelIndex& index, Movie* movie);
void linkJoinModels(const ModelIndex& index, Join* join);
void linkContactModels(const ModelIndex& index, Contact* contact);
void linkRelativeModel(const ModelIndex& index, Model* model);
void linkAnimationModel(const ModelIndex& index, Animation* animation);
// The model gets the type as its function, and so does every other Model of its id.
void linkXFunctionModel(const ModelIndex& index, XFunction* xfunction);
// Appends every Model whose id lies in the x-function's range, is -1 or is an entry
// of its modelids, each once, where it first comes in run order: a run for -1, then
// one for each entry in list order, each run in walk order. Grows with the Models it
// takes plus the entries.
void collectXFunctionTargets(const ModelIndex& index, XFunction* xfunction);
void createModelBodies(const ModelIndex& index);
