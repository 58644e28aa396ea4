// The records of a loaded movie. Every list owns its records, in file order; nothing
// a movie creates is freed before the process ends.
#pragma once

#include <string>
#include <vector>

#include "kit/vec.h"
#include "motion/quaternion.h"

struct BaseObject;
struct BaseModel;
struct Join;
struct Contact;
struct KeyFrameForce;
struct Sound;
struct XFunction;
struct TextChunk;
struct Particle;
struct Tiles;

struct KeyFramePosition {
    float keytime = 0.0f;
    // A bspline path takes (-100, -100, -100) for the model's own position.
    Vec3f position;
    // "hermite" eases the segment that ends at this key.
    std::string interpolationfunction;

    std::string toXml() const;
};

struct KeyFrameRotation {
    float keytime = 0.0f;
    Quaternion rotation;
    std::string interpolationfunction;

    std::string toXml() const;
};

struct Animation {
    int modelid = -1;
    BaseModel* model = nullptr;  // linked; not owned
    // "bspline" follows a B-spline through the position keys and evaluates no other key.
    std::string interpolationfunction;
    // Built at the first evaluation of a bspline path.
    std::vector<Vec3f> splinePoints;
    std::vector<float> splineKnots;
    bool loop = false;
    std::vector<KeyFramePosition*> positions;
    std::vector<KeyFrameRotation*> rotations;
    std::vector<KeyFrameForce*> forces;

    std::string toXml() const;
};

struct CameraElement {
    float duration = 0.0f;
    std::string eyetype;     // carried and written back only
    std::string lookattype;  // carried and written back only
    // "hermite" eases the element's time.
    std::string interpolationfunction;
    std::vector<Vec3f*> lookAtPoints;
    std::vector<Vec3f*> eyePoints;

    std::string toXml() const;
};

struct Camera {
    std::vector<CameraElement*> elements;  // played one after another from local time 0

    std::string toXml() const;
};

// A full-screen fade: "blackfadeout", "blackfadein", "whitefadeout", "whitefadein", "stayblack".
struct SpecialEffect {
    std::string type;
    float starttime = 0.0f;
    float endtime = 0.0f;
};

struct Sequence {
    float duration = 0.0f;     // seconds
    Camera* camera = nullptr;  // owned; none until the Camera element is read
    std::vector<Animation*> animations;
    std::vector<SpecialEffect*> specialeffects;
    std::vector<XFunction*> xfunctions;
    std::vector<TextChunk*> textchunks;
    // Timed actions append to it; the particle pass sorts it and takes expired ones out.
    std::vector<Particle*> particles;
    std::vector<Tiles*> tiles;

    std::string toXml() const;
};

struct Movie {
    std::vector<BaseObject*> objects;
    std::vector<BaseModel*> models;  // top level only; nested ones belong to their transform
    std::vector<Join*> joins;
    std::vector<Contact*> contacts;
    std::vector<Sound*> sounds;
    std::vector<Sequence*> sequences;  // played end to end in this order

    std::string toXml() const;
    // Top-level models in list order; one without an object is reported on stdout instead.
    void drawModels();
};
