// The records of a loaded movie. Every list owns its records, in file order. Nothing
// a movie creates is freed before the process ends but a sequence's particles, each
// freed as it leaves its list, faded out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "motion/camera.h"
#include "motion/keyframes.h"

struct BaseObject;
struct BaseModel;
struct Join;
struct Contact;
struct Sound;
struct XFunction;
struct TextChunk;
struct Particle;
struct Tiles;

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
    // Timed actions append to it; the particle pass sorts it and frees the expired ones.
    std::vector<std::unique_ptr<Particle>> particles;
    std::vector<Tiles*> tiles;

    // Made and destroyed where a particle is a complete type, so that this header
    // needs only its name.
    Sequence();
    ~Sequence();
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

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
};
