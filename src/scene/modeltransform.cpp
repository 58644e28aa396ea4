#include "scene/modeltransform.h"

#include <GL/gl.h>

#include <locale>
#include <sstream>

void ModelTransform::draw()
{
    if (!visible) {
        return;
    }
    // Kept here rather than on GL's matrix stack, which holds only a few dozen
    // levels while transforms nest deeper.
    GLfloat parent[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, parent);
    rotateBy(rotation);
    glTranslatef(position.x, position.y, position.z);
    for (BaseModel* child : children) {
        if (child != nullptr) {
            child->draw();
        }
    }
    glLoadMatrixf(parent);
}

std::string ModelTransform::toXml()
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << "<ModelTransform";
    if (hasId) {
        out << " id=\"" << id << '"';
    }
    out << " position=\"" << position.x << ' ' << position.y << ' ' << position.z << "\" rotation=\"";
    writeAxisAngle(out, rotation);
    out << "\"/>\n";
    return out.str();
}
