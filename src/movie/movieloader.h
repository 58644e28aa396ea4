// The movie reader: a movie file into a Movie, then the link step that turns ids
// into pointers and readies objects, bodies, joints and contacts.
#pragma once

#include <vector>

#include "movie/records.h"

struct Model;
struct Join;
struct Contact;
struct XFunction;

// Reads and links the movie. A file that cannot be opened, or malformed XML, ends
// the process with exit code 1; an element outside the record it needs ends it with
// exit code 3. Needs a current GL context: texts load fonts and tiles load images.
Movie* loadMovie(const char* fileName);

// The parser's element handlers; the user data is not used.
void movieStartElement(void* userData, const char* name, const char** attributes);
void movieEndElement(void* userData, const char* name);

// The link step, run once by loadMovie.
void resolveMovieReferences(Movie* movie);

// The walks of the link step over a model list and, depth first in file order, the
// lists of the transforms in it. For every model link the last match wins.
void linkModelObjects(const std::vector<BaseModel*>& list, Movie* movie);
void linkJoinModels(const std::vector<BaseModel*>& list, Join* join);
void linkContactModels(const std::vector<BaseModel*>& list, Contact* contact);
void linkRelativeModel(const std::vector<BaseModel*>& list, Model* model);
void linkAnimationModel(const std::vector<BaseModel*>& list, Animation* animation);
void linkXFunctionModel(const std::vector<BaseModel*>& list, XFunction* xfunction);
void collectXFunctionTargets(const std::vector<BaseModel*>& list, XFunction* xfunction, int value);
void createModelBodies(const std::vector<BaseModel*>& list);
