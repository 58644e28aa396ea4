#include "scene/objects.h"

#include <cstdio>
#include <locale>
#include <sstream>

#include "kit/values.h"
#include "scene/queries.h"
#include "scene/scenegraphloader.h"

void Object::load()
{
    Scene* scene = loadX3D(filename.c_str());
    // A file without a Scene of its own has nothing to search; the previous file's
    // scene must not stand in for it.
    if (scene) {
        ensureDefaultLightAndMaterial(scene);
        root = dynamic_cast<Group*>(findNodeByName(objectname, scene));
    }
    if (!root) {
        std::fputs("Error in loading object", stdout);
        std::fwrite(objectname.data(), 1, objectname.size(), stdout);
        std::fputc('\n', stdout);
        // The queries' box without a root is inverted; a model's centre and physics
        // box need a real one.
        boundsMin = Vec3f();
        boundsMax = Vec3f();
        return;
    }
    std::fputs(".", stdout);
    loaded = true;
    computeBounds(root, boundsMin, boundsMax);
    // A group without geometry has no box: an inside-out one would reach the
    // model's centre and its physics box.
    if (boundsMin.x > boundsMax.x || boundsMin.y > boundsMax.y || boundsMin.z > boundsMax.z) {
        boundsMin = Vec3f();
        boundsMax = Vec3f();
    }
}

void Object::draw()
{
    if (root) {
        root->draw();
    }
}

std::string Object::toXml() const
{
    std::ostringstream line;
    line.imbue(std::locale::classic());
    line << "  <Object";
    // Written as 0, a missing id would read back as one that models name.
    if (hasId) {
        line << " id=\"" << id << '"';
    }
    line << " filename=\"" << xmlEscape(filename) << "\" objectname=\"" << xmlEscape(objectname) << "\"/>\n";
    return line.str();
}
