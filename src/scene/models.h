// Models place objects in the world: `Base` holds what every model has, `BaseModel`
// its four operations, and `Model` places one object, optionally as a rigid body
// and optionally casting a stencil shadow.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "kit/quaternion.h"
#include "kit/vec.h"
#include "scene/facesets.h"

struct BaseObject;
struct RbBody;

// Models belong to the movie and live until the process ends, so none is deleted
// through a base pointer and none needs a virtual destructor.
struct Base {
    int id = -1;
    // False when the element gave no id: no link finds the model and no range of
    // targets takes it, whatever `id` holds.
    bool hasId = true;
    Vec3f position;
    Quaternion rotation;
    // The object's box moved by the centre; nothing reads it.
    Vec3f boundsMin;
    Vec3f boundsMax;
    // When not empty, every draw saves the modelview for the named action.
    std::string function;
    float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // GL order
    bool modelviewCaptured = false;  // set by the first draw that saves `modelview`
    bool visible = false;
};

struct BaseModel : Base {
    virtual void draw() = 0;
    virtual void computeCentre() = 0;
    virtual std::string toXml() = 0;
    virtual void setVisible(bool visible) = 0;
};

struct Model : BaseModel {
    // Middle of the object's box in the object's coordinates; the body's origin.
    Vec3f centre;
    // Index of both physics tables; -1 while the Model has neither body nor
    // collision model.
    int bodyIndex = -1;
    int objectid = -1;
    BaseObject* object = nullptr;  // not owned
    bool physicalbased = false;
    // Each draw puts the body where `position` and `rotation` say, at rest.
    bool animatephysics = false;
    int collisiontype = 0;  // kCollisionBox or kCollisionSphere; others make no body
    Vec3f boxsize;          // full extents
    float diameter = 0.0f;
    float mass = 1.0f;
    Vec3f relative = kRelativeUnset;
    int relativemodelid = -1;
    // As the link step set it; `createBody` may still decline the attachment.
    Model* relativeModel = nullptr;
    // Set by `createBody` when the collision model follows `relativeModel`'s body;
    // the Model then has no body of its own.
    bool attached = false;
    float relativeMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The attached collision model's transform as last read back.
    float relativeStorage[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<RenderItem> renderItems;  // the last draw's face sets, when `castshadow`
    ShadowWalls shadowWalls;              // the volumes of `renderItems`, drawn twice a frame
    bool castshadow = false;

    static constexpr int kCollisionBox = 0;
    static constexpr int kCollisionSphere = 1;
    static inline const Vec3f kRelativeUnset{-1.0f, -1.0f, -1.0f};

    void draw() override;
    void computeCentre() override;
    std::string toXml() override;
    void setVisible(bool visible) override;

    // The link step calls this in two walks over every physics-based Model: first
    // for those with `relativeModel` none, then for those with one, so that the
    // Model attached to always has its body already. An attachment to a Model that
    // has no body of its own from the first walk (not physics-based, attached
    // itself, no body for its collision type, or this Model) is dropped and the
    // Model gets a body of its own. A second call does nothing.
    void createBody();
    // Walls of the last draw's face sets, lit from the shadow light.
    void drawShadowVolumes(const Mat4x4f& inverseModelview);

    // The Model's own body, or none (attached, not physics-based, or no body made).
    RbBody* ownBody() const;
};

// The axis and the angle in degrees, as a model's "rotation" attribute holds them.
void writeAxisAngle(std::ostream& out, const Quaternion& rotation);
// Multiplies the GL matrix by the rotation.
void rotateBy(const Quaternion& rotation);
void copyMatrix16(const float from[16], float to[16]);
// Three unit lines from the origin: x red, y green, z blue; a debugging aid.
void drawAxes();
