/*
 * Turns a Movie into movie XML text. Each record's toXml builds its lines in a fresh
 * classic-locale stream, asks the records it holds for their own strings and appends them.
 * saveMovie then adds the declaration and document type and writes the whole text to the file.
 * Each record kind writes its own fixed indentation, so none is passed down. Booleans go out as
 * true or false, and vectors as three space-separated numbers.
 */
#include "movie/moviewriter.h"

#include <fstream>
#include <locale>
#include <sstream>
#include <vector>

#include "kit/values.h"
#include "motion/joins.h"
#include "movie/records.h"
#include "scene/models.h"
#include "scene/objects.h"

namespace {

const char* const kXmlDeclaration = "<?xml version=\"1.0\"?>\n";
const char* const kDocumentType = "<!DOCTYPE x3d SYSTEM \"???.dtd\">\n";

// The stream's defaults give printf's %g with six digits; the classic locale keeps a
// user's decimal comma or digit grouping out of the file.
class XmlStream : public std::ostringstream {
public:
    XmlStream() { imbue(std::locale::classic()); }
};

// Writes x, y and z with single spaces and no brackets, so (1, 0.5, 2) becomes 1 0.5 2.
void writeVector(std::ostream& out, const Vec3f& v)
{
    out << v.x << ' ' << v.y << ' ' << v.z;
}

// Wraps one self-closing Point per entry in an element of the given name. An empty list still
// gives the opening and closing tags with nothing between.
void writePointBlock(std::ostream& out, const char* name, const std::vector<Vec3f*>& points)
{
    out << "   <" << name << ">\n";
    for (const Vec3f* point : points) {
        out << "    <Point position=\"";
        writeVector(out, *point);
        out << "\"/>\n";
    }
    out << "   </" << name << ">\n";
}

// Spelled out because the stream would print a bool as 1 or 0.
const char* boolText(bool value)
{
    return value ? "true" : "false";
}

}  // namespace

void saveMovie(const Movie& movie, const std::string& fileName)
{
    std::ofstream file(fileName);
    if (!file) {
        return;
    }
    // The whole movie text is built in memory first and written in one insertion.
    file << kXmlDeclaration << kDocumentType << movie.toXml();
}

std::string Movie::toXml() const
{
    // Nested records hand back finished strings, so each toXml needs its own classic-locale stream
    // for the numbers it formats.
    XmlStream out;
    out << "<Movie>\n";
    out << " <Objects>\n";
    for (const BaseObject* object : objects) {
        out << object->toXml();
    }
    out << " </Objects>\n";
    out << " <Models>\n";
    for (BaseModel* model : models) {
        out << model->toXml();
    }
    out << " </Models>\n";
    out << " <Sequences>\n";
    for (const Sequence* sequence : sequences) {
        out << sequence->toXml();
    }
    out << " </Sequences>\n";
    out << "</Movie>\n\n";
    return out.str();
}

std::string Sequence::toXml() const
{
    XmlStream out;
    out << "<Sequence duration=\"" << duration << "\">\n";
    // Every sequence gets a Camera element; a missing camera reads back as one without elements.
    out << (camera != nullptr ? camera->toXml() : Camera().toXml());
    out << " <Animations>\n";
    for (const Animation* animation : animations) {
        out << animation->toXml();
    }
    out << " </Animations>\n";
    out << "</Sequence>\n\n";
    return out.str();
}

std::string Camera::toXml() const
{
    XmlStream out;
    out << " <Camera>\n";
    for (const CameraElement* element : elements) {
        out << element->toXml();
    }
    out << " </Camera>\n\n";
    return out.str();
}

std::string CameraElement::toXml() const
{
    XmlStream out;
    out << "  <CameraElement duration=\"" << duration << "\" eyetype=\"" << xmlEscape(eyetype)
        << "\" lookattype=\"" << xmlEscape(lookattype) << "\" interpolationfunction=\""
        << xmlEscape(interpolationfunction) << "\">\n";
    // The LookAt block always comes before the Eye block.
    writePointBlock(out, "LookAt", lookAtPoints);
    writePointBlock(out, "Eye", eyePoints);
    out << "  </CameraElement>\n";
    return out.str();
}

std::string Animation::toXml() const
{
    XmlStream out;
    out << "  <Animation modelid=\"" << modelid << "\" interpolationfunction=\""
        << xmlEscape(interpolationfunction) << "\" loop=\"" << boolText(loop) << "\">\n";
    // Key frames go out grouped by kind: all positions, then all rotations, then all forces, each
    // group in list order and not merged by keytime.
    for (const KeyFramePosition* key : positions) {
        out << key->toXml();
    }
    for (const KeyFrameRotation* key : rotations) {
        out << key->toXml();
    }
    for (const KeyFrameForce* key : forces) {
        out << key->toXml();
    }
    out << "  </Animation>\n";
    return out.str();
}

std::string KeyFramePosition::toXml() const
{
    XmlStream out;
    out << "   <KeyFramePosition keytime=\"" << keytime << "\" position=\"";
    writeVector(out, position);
    out << "\" interpolationfunction=\"" << xmlEscape(interpolationfunction) << "\"/>\n";
    return out.str();
}

std::string KeyFrameRotation::toXml() const
{
    XmlStream out;
    out << "   <KeyFrameRotation keytime=\"" << keytime << "\" rotation=\"";
    writeAxisAngle(out, rotation);
    out << "\" interpolationfunction=\"" << xmlEscape(interpolationfunction) << "\"/>\n";
    return out.str();
}

std::string KeyFrameForce::toXml() const
{
    XmlStream out;
    // Force key frames carry no interpolation function, unlike position and rotation key frames.
    out << "   <KeyFrameForce keytime=\"" << keytime << "\" linearvelocity=\"";
    writeVector(out, linearvelocity);
    out << "\" position=\"";
    writeVector(out, position);
    out << "\" rotation=\"";
    writeAxisAngle(out, rotation);
    out << "\" angularvelocity=\"";
    writeVector(out, angularvelocity);
    out << "\" activated=\"" << boolText(activated) << "\"/>\n";
    return out.str();
}
