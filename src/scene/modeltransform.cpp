#include "scene/modeltransform.h"

#include <GL/gl.h>

#include <locale>
#include <sstream>

void ModelTransform::draw()
{
    if (!visible) {
        return;
    }
    glPushMatrix();
    rotateBy(rotation);
    glTranslatef(position.x, position.y, position.z);
    for (BaseModel* child : children) {
        if (child != nullptr) {
            child->draw();
        }
    }
    glPopMatrix();
}

std::string ModelTransform::toXml()
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << "<ModelTransform id=\"" << id << "\" position=\"" << position.x << ' ' << position.y << ' '
        << position.z << "\" rotation=\"";
    writeAxisAngle(out, rotation);
    out << "\"/>\n";
    return out.str();
}
