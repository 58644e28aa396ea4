/*
 * Places one object in the GL scene, either from its own position and rotation or from a rigid
 * body's transform. It creates that body once, while models are linked, and writes the model's
 * line of the movie file. createBody reads the box size and diameter that computeCentre sets, so
 * computeCentre has to run first. draw keeps the face sets it produced for drawShadowVolumes. An
 * attached Model has no body of its own: its bodyIndex names only a collision model that rides on
 * another Model's body, and draw reads that collision model's transform back.
 */
#include "scene/models.h"

#include <GL/gl.h>

#include <locale>
#include <ostream>
#include <sstream>

#include "scene/nodes.h"
#include "scene/objects.h"
#include "scene/physicsworld.h"

namespace {

// `relative` counts as given when any component differs from the unset marker.
bool relativeGiven(const Vec3f& relative) { return !(relative == Model::kRelativeUnset); }

// The Model that `model` may follow: one whose body the first walk made.
Model* bodyToFollow(const Model& model)
{
    Model* other = model.relativeModel;
    // Requiring the other's relativeModel to be null keeps attachments one level deep. ownBody is
    // null for a Model that is attached or has no body.
    const bool usable = other != nullptr && other != &model && other->relativeModel == nullptr &&
                        other->ownBody() != nullptr;
    return usable ? other : nullptr;
}

}  // namespace

void writeAxisAngle(std::ostream& out, const Quaternion& rotation)
{
    float angle = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    rotation.toAxisAngle(angle, x, y, z);
    out << x << ' ' << y << ' ' << z << ' ' << angle;
}

void rotateBy(const Quaternion& rotation)
{
    float angle = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    rotation.toAxisAngle(angle, x, y, z);
    glRotatef(angle, x, y, z);
}

void copyMatrix16(const float from[16], float to[16])
{
    for (int i = 0; i < 16; ++i) {
        to[i] = from[i];
    }
}

void drawAxes()
{
    // Saving the enable and current-colour state lets glPopAttrib restore the caller's lighting
    // and colour. With lighting off, the lines show their plain colours.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(1.0f, 0.0f, 0.0f);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 1.0f, 0.0f);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 1.0f);
    glEnd();
    glPopAttrib();
}

// physicsBodyAt gives null for -1 or an index outside the table.
RbBody* Model::ownBody() const { return attached ? nullptr : physicsBodyAt(bodyIndex); }

void Model::computeCentre()
{
    if (object == nullptr) {
        return;
    }
    boundsMin = object->boundsMin;
    boundsMax = object->boundsMax;
    // For example, min (-1,0,2) and max (3,4,2) give centre (1,2,2) and boxsize (4,4,0).
    centre = (boundsMax - boundsMin) / 2.0f + boundsMin;
    boxsize = boundsMax - boundsMin;
    // The sphere diameter comes from the x extent alone, so it is 4 in that example whatever the y
    // extent is.
    diameter = boxsize.x;
    boundsMin += centre;
    boundsMax += centre;
}

void Model::createBody()
{
    // A body without an object would move nothing that is drawn, so none is made.
    if (bodyIndex != -1 || !physicalbased || object == nullptr) {
        return;
    }
    Model* followed = bodyToFollow(*this);
    attached = followed != nullptr;
    RbModel* collision = nullptr;
    if (!attached) {
        if (collisiontype == kCollisionBox) {
            bodyIndex = addBox(position.x, position.y, position.z, boxsize.x, boxsize.y, boxsize.z, mass);
        } else if (collisiontype == kCollisionSphere) {
            bodyIndex = addSphere(position.x, position.y, position.z, diameter, mass);
        }
    } else {
        // This slot's body entry stays null, so the index reaches only the collision model.
        bodyIndex = newBodyIndex();
        collision = rbModelCreate(rbBoxShape(boxsize.x, boxsize.y, boxsize.z));
        collisionModels[bodyIndex] = collision;
        rbSpaceInsert(collisionSpace, collision);
        rbModelSetBody(collision, followed->ownBody());
        // Without this, the attached box would collide with the body it rides on.
        rbModelsDisablePair(collision, collisionModelAt(followed->bodyIndex));
    }
    if (relativeGiven(relative)) {
        identityMatrix16(relativeMatrix);
        Vec3f offset = relative;
        if (attached) {
            // For example, position (5,0,0), followed at (2,0,0) and relative (0,1,0) give offset
            // (3,1,0).
            offset = position - followed->position + relative;
        }
        // Entries 12 to 14 hold the translation in GL's column order.
        relativeMatrix[12] = offset.x;
        relativeMatrix[13] = offset.y;
        relativeMatrix[14] = offset.z;
        if (attached) {
            identityMatrix16(relativeStorage);
            rbModelSetRelativeTransform(collision, relativeMatrix);
            // Fills relativeStorage with the starting transform, which draw reads before any step
            // has run.
            rbModelTransform(collision, relativeStorage);
        }
    }
    // An attached box turns only with the body it follows.
    rbBodySetOrientation(ownBody(), rotation.w, rotation.v.x, rotation.v.y, rotation.v.z);
}

void Model::setVisible(bool visibleNow)
{
    const bool wasVisible = visible;
    visible = visibleNow;
    // Only a change from hidden to shown on a physics-based Model goes further.
    if (visibleNow == wasVisible || !visibleNow || !physicalbased) {
        return;
    }
    RbBody* body = ownBody();
    if (body != nullptr && !rbBodyIsEnabled(body)) {
        rbBodyEnable(body);
    }
}

void Model::draw()
{
    if (!visible) {
        return;
    }
    // Cleared first so that the copy into renderItems holds only what this draw added.
    renderList.clear();
    glPushMatrix();
    RbBody* body = ownBody();
    if (animatephysics) {
        // With the centre at zero, the translate by -centre below does nothing. The zero stays for
        // later draws.
        centre = Vec3f();
        rbBodySetOrientation(body, rotation.w, rotation.v.x, rotation.v.y, rotation.v.z);
        rbBodySetPosition(body, position.x, position.y, position.z);
        rbBodySetLinearVelocity(body, 0.0f, 0.0f, 0.0f);
        rbBodySetAngularVelocity(body, 0.0f, 0.0f, 0.0f);
    }
    // A physics-based Model that got no body is placed like any other.
    if (physicalbased && (body != nullptr || attached)) {
        float transform[16] = {};
        if (attached) {
            rbModelTransform(collisionModelAt(bodyIndex), relativeStorage);
            // rbModelTransform refreshes relativeStorage just before it is used.
            copyMatrix16(relativeStorage, transform);
        } else {
            rbBodyTransform(body, transform);
            // Copied back so that toXml writes the simulated place.
            position = rbBodyPosition(body);
        }
        glMultMatrixf(transform);
        // The body's origin is the box centre, so object coordinates are shifted by -centre.
        glTranslatef(-centre.x, -centre.y, -centre.z);
    } else {
        // Translating before rotating turns the object about the model's own origin.
        glTranslatef(position.x, position.y, position.z);
        rotateBy(rotation);
    }
    if (object != nullptr) {
        object->draw();
    }
    if (!function.empty()) {
        // Read before glPopMatrix, while the model's placement is still on the matrix.
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        modelviewCaptured = true;
    }
    glPopMatrix();
    if (castshadow) {
        renderItems = renderList;
    }
}

void Model::drawShadowVolumes(const Mat4x4f& inverseModelview)
{
    if (!castshadow) {
        return;
    }
    updateShadowWalls(shadowWalls, renderItems, kLightPosition, inverseModelview);
    glPushMatrix();
    drawShadowWalls(shadowWalls);
    glPopMatrix();
}

std::string Model::toXml()
{
    std::ostringstream out;
    // The classic locale keeps '.' as the decimal point whatever the global locale is.
    out.imbue(std::locale::classic());
    out << "  <Model";
    // Written as -1, a missing id would read back as one that links.
    if (hasId) {
        out << " id=\"" << id << '"';
    }
    out << " objectid=\"" << objectid << "\" position=\"" << position.x << ' ' << position.y << ' ' << position.z
        << "\" rotation=\"";
    writeAxisAngle(out, rotation);
    out << "\"/>\n";
    return out.str();
}
