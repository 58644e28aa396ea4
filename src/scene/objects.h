// What models place: the abstract object and the object drawn from an X3D file's scene graph.
#pragma once

#include <cstdint>
#include <string>

#include "kit/vec.h"
#include "scene/nodes.h"

// Objects belong to the movie and are never freed, so none is deleted through this base.
struct BaseObject {
    // Box in the object's own coordinates; models take their centre and physics box from it.
    Vec3f boundsMin;
    Vec3f boundsMax;
    bool loaded = false;  // nothing reads it
    int32_t id = 0;       // what a model's objectid names
    bool hasId = true;    // false when the element gave none: no model gets the object

    // Draws in the caller's current matrix.
    virtual void draw() = 0;
    // Runs once, with the GL context current, before any model reads the bounds.
    virtual void load() = 0;
    // The object's line of the movie file.
    virtual std::string toXml() const = 0;
};

struct Object : BaseObject {
    Group* root = nullptr;  // not owned: the scene graph is never freed
    std::string filename;
    std::string objectname;  // DEF name of the group to draw

    // Reads the file, gives its scene the headlight and default material, picks the
    // named group and prints "." or the error line. Without a group the bounds stay zero.
    void load() override;
    // Only a Scene root draws the default material, the headlight and the first viewpoint.
    void draw() override;
    // Names are escaped, so that the line reads back.
    std::string toXml() const override;
};
