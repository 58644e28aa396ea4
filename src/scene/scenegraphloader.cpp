/*
 * Builds a scene graph from an X3D file by giving expat two element handlers that share file-scope
 * state: pointers to the open Scene, Group, Shape, Appearance and face set, a count of open groups
 * and a count of elements being skipped. x3dStartElement checks that the element's enclosing node
 * is open, then creates the node, reads its attributes and attaches it. x3dEndElement closes what
 * the start tag opened by moving those pointers back. loadX3D resets the state, runs the parse and
 * returns the Scene; textures are only queued while reading and are loaded later by
 * loadPendingTextures.
 */
#include "scene/scenegraphloader.h"

#include <expat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "kit/fatal.h"
#include "kit/regularfile.h"
#include "kit/values.h"
#include "kit/wordreader.h"

// Filled by startImageTexture and walked by loadPendingTextures, so it holds the textures of every
// file read so far, not only the last one.
std::vector<ImageTexture*> pendingTextures;

namespace {

// Numbers separated as X3D separates them: commas count as white space.
constexpr ValueForm kForm = ValueForm::X3D;

// Where the reader is in the tree; process-wide, one file at a time.
Scene* currentScene = nullptr;
// The group that new Groups, Transforms, Shapes and Spheres join: the Scene at first, then moved
// down by openGroup and back up through parent at each group end tag.
Group* currentGroup = nullptr;
// Set by a Shape start tag and cleared by its end tag; Appearance and IndexedFaceSet are only
// built while it is set.
Shape* currentShape = nullptr;
Appearance* currentAppearance = nullptr;
IndexedFaceSet* currentFaceSet = nullptr;
// Open Group and Transform elements; one past the limit stops the parser.
int groupDepth = 0;
// Open elements of a subtree being skipped, its own root included; 0 when none is.
// Wide, since nothing limits how deep a skipped subtree nests.
long long skipDepth = 0;
// Set when the depth limit stops the parser, so that loadX3D can tell this stop from an ordinary
// parse error.
bool tooDeep = false;
// The parser of the running loadX3D, so the start handler can stop it; null outside loadX3D.
XML_Parser openParser = nullptr;

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The defaults are a zero turn about z; X3D writes the axis first and the angle last, which is why
// angle is the fourth value.
void readRotation(const char* value, Quaternion& rotation)
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 1.0f;
    float angle = 0.0f;
    parseFloat4(value, x, y, z, angle, kForm);
    rotation.makeRotation(angle, x, y, z);
}

// Whether the node that takes what the element makes is open: a group for Groups,
// Transforms, Shapes and Spheres, a Scene for Viewpoints, a Shape for its Appearance
// and face set, an Appearance for its Material and ImageTexture, a face set for its
// Coordinate, Normal and TextureCoordinate. Other elements need nothing open.
bool enclosingIsOpen(const char* name)
{
    if (is(name, "Group") || is(name, "Transform") || is(name, "Shape") || is(name, "Sphere")) {
        return currentGroup != nullptr;
    }
    if (is(name, "Viewpoint")) {
        return currentScene != nullptr;
    }
    if (is(name, "Appearance") || is(name, "IndexedFaceSet")) {
        return currentShape != nullptr;
    }
    if (is(name, "ImageTexture") || is(name, "Material")) {
        return currentAppearance != nullptr;
    }
    if (is(name, "Coordinate") || is(name, "Normal") || is(name, "TextureCoordinate")) {
        return currentFaceSet != nullptr;
    }
    // Scene and elements not listed need nothing open, so they are never skipped by this test;
    // each of their children is still judged on its own.
    return true;
}

// A new group or leaf joins the open group.
void addToGroup(Drawable* node) { currentGroup->addChild(node); }

// Links the group both ways, as a child of the open group and with parent pointing back, then
// makes it the open group, which x3dEndElement undoes through parent. enclosingIsOpen has already
// made sure currentGroup is not null.
void openGroup(Group* group, const char** attributes)
{
    // Expat gives attributes as name and value in turn, ending with a null name, hence the steps
    // of two.
    for (int i = 0; attributes[i]; i += 2) {
        if (is(attributes[i], "DEF")) {
            parseString(attributes[i + 1], group->name);
        }
    }
    addToGroup(group);
    group->parent = currentGroup;
    currentGroup = group;
}

void startTransform(const char** attributes)
{
    Transform* transform = new Transform();
    for (int i = 0; attributes[i]; i += 2) {
        const char* value = attributes[i + 1];
        if (is(attributes[i], "translation")) {
            parseFloat3(value, transform->translation.x, transform->translation.y, transform->translation.z, kForm);
        } else if (is(attributes[i], "rotation")) {
            readRotation(value, transform->rotation);
        } else if (is(attributes[i], "scale")) {
            parseFloat3(value, transform->scale.x, transform->scale.y, transform->scale.z, kForm);
        }
    }
    // The attributes go on to openGroup so that a Transform's DEF name is read there, as for a
    // plain Group.
    openGroup(transform, attributes);
}

void startViewpoint(const char** attributes)
{
    Scene* scene = currentScene;
    Viewpoint* viewpoint = new Viewpoint();
    for (int i = 0; attributes[i]; i += 2) {
        const char* value = attributes[i + 1];
        if (is(attributes[i], "DEF")) {
            parseString(value, viewpoint->name);
        } else if (is(attributes[i], "position")) {
            parseFloat3(value, viewpoint->position.x, viewpoint->position.y, viewpoint->position.z, kForm);
        } else if (is(attributes[i], "orientation")) {
            readRotation(value, viewpoint->orientation);
        } else if (is(attributes[i], "fieldOfView")) {
            parseFloat(value, viewpoint->fieldOfView, kForm);
        }
    }
    // Viewpoints join the Scene itself rather than the open group, whatever group they appear in.
    scene->addViewpoint(viewpoint);
}

void startShape(const char** attributes)
{
    Shape* node = new Shape();
    for (int i = 0; attributes[i]; i += 2) {
        if (is(attributes[i], "DEF")) {
            parseString(attributes[i + 1], node->name);
        }
    }
    addToGroup(node);
    // A Shape is not a group: currentGroup stays where it is, and only Appearance and
    // IndexedFaceSet look at currentShape.
    currentShape = node;
}

void startAppearance(const char** attributes)
{
    Shape* shape = currentShape;
    Appearance* appearance = new Appearance();
    for (int i = 0; attributes[i]; i += 2) {
        if (is(attributes[i], "DEF")) {
            parseString(attributes[i + 1], appearance->name);
        }
    }
    // A second Appearance in the same Shape takes the place of the first in that Shape.
    shape->appearance = appearance;
    currentAppearance = appearance;
}

void startIndexedFaceSet(const char** attributes)
{
    Shape* shape = currentShape;
    IndexedFaceSet* faceSet = new IndexedFaceSet();
    for (int i = 0; attributes[i]; i += 2) {
        const char* value = attributes[i + 1];
        if (is(attributes[i], "DEF")) {
            parseString(value, faceSet->name);
        } else if (is(attributes[i], "coordIndex")) {
            parseIntList(value, faceSet->coordIndex, kForm);
        } else if (is(attributes[i], "normalIndex")) {
            parseIntList(value, faceSet->normalIndex, kForm);
        } else if (is(attributes[i], "texCoordIndex")) {
            parseIntList(value, faceSet->texCoordIndex, kForm);
        } else if (is(attributes[i], "normalPerVertex")) {
            parseBool(value, faceSet->normalPerVertex);
        } else if (is(attributes[i], "castshadow")) {
            parseBool(value, faceSet->castshadow);
        }
    }
    shape->geometry = faceSet;
    currentFaceSet = faceSet;
}

void startImageTexture(const char** attributes)
{
    Appearance* appearance = currentAppearance;
    ImageTexture* texture = new ImageTexture();
    for (int i = 0; attributes[i]; i += 2) {
        const char* value = attributes[i + 1];
        if (is(attributes[i], "DEF")) {
            parseString(value, texture->name);
        } else if (is(attributes[i], "url")) {
            parseString(value, texture->url);
        } else if (is(attributes[i], "repeatS")) {
            parseBool(value, texture->repeatS);
        } else if (is(attributes[i], "repeatT")) {
            parseBool(value, texture->repeatT);
        }
    }
    appearance->texture = texture;
    // Only queued here; the image is read later, when loadPendingTextures calls load.
    pendingTextures.push_back(texture);
}

void startMaterial(const char** attributes)
{
    Appearance* appearance = currentAppearance;
    Material* material = new Material();
    for (int i = 0; attributes[i]; i += 2) {
        const char* key = attributes[i];
        const char* value = attributes[i + 1];
        if (is(key, "DEF")) {
            parseString(value, material->name);
        } else if (is(key, "diffuseColor")) {
            parseFloat3(value, material->diffuseColor.x, material->diffuseColor.y, material->diffuseColor.z, kForm);
        } else if (is(key, "ambientIntensity")) {
            parseFloat(value, material->ambientIntensity, kForm);
        } else if (is(key, "specularColor")) {
            parseFloat3(value, material->specularColor.x, material->specularColor.y, material->specularColor.z, kForm);
        } else if (is(key, "emissiveColor")) {
            parseFloat3(value, material->emissiveColor.x, material->emissiveColor.y, material->emissiveColor.z, kForm);
        } else if (is(key, "shininess")) {
            parseFloat(value, material->shininess, kForm);
        } else if (is(key, "transparency")) {
            parseFloat(value, material->transparency, kForm);
        }
    }
    appearance->material = material;
}

// Coordinate, Normal and TextureCoordinate: DEF is not read.
void startFaceSetPart(const char* name, const char** attributes)
{
    IndexedFaceSet* indexedFaceSet = currentFaceSet;
    const char* points = nullptr;
    // Normal keeps its values in an attribute named vector, Coordinate and TextureCoordinate in
    // one named point; without it, points stays null and is passed on as it is.
    const char* wanted = is(name, "Normal") ? "vector" : "point";
    for (int i = 0; attributes[i]; i += 2) {
        if (is(attributes[i], wanted)) {
            points = attributes[i + 1];
        }
    }
    if (is(name, "Coordinate")) {
        indexedFaceSet->coord = new Coordinate();
        parseVec3List(points, indexedFaceSet->coord->point, kForm);
    } else if (is(name, "Normal")) {
        indexedFaceSet->normal = new Normal();
        parseVec3List(points, indexedFaceSet->normal->vector, kForm);
    } else {
        indexedFaceSet->texCoord = new TextureCoordinate();
        parseVec2List(points, indexedFaceSet->texCoord->point, kForm);
    }
}

void startSphere(const char** attributes)
{
    Sphere* sphere = new Sphere();
    for (int i = 0; attributes[i]; i += 2) {
        if (is(attributes[i], "radius")) {
            parseFloat(attributes[i + 1], sphere->radius, kForm);
        }
    }
    // A Sphere joins the open group directly, not as a Shape's geometry, and is never made
    // current, so nothing is built inside it.
    addToGroup(sphere);
}

}  // namespace

void x3dStartElement(void* /*userData*/, const char* name, const char** attributes)
{
    // An element whose enclosing node is not open (a line set's Coordinate, a Material
    // in a prototype's field) is skipped with everything inside it; nothing is made.
    if (skipDepth > 0 || !enclosingIsOpen(name)) {
        // Counting every start tag inside the skipped subtree lets the matching end tags unwind
        // it: a Material with no Appearance open and one child element brings the count to 1, then
        // 2, and its two end tags bring it back to 0.
        ++skipDepth;
        return;
    }
    if (is(name, "Scene")) {
        Scene* scene = new Scene();
        for (int i = 0; attributes[i]; i += 2) {
            if (is(attributes[i], "DEF")) {
                parseString(attributes[i + 1], scene->name);
            }
        }
        currentScene = scene;
        // The Scene is the top group, so its direct children join it; a later Scene element
        // becomes the one loadX3D returns.
        currentGroup = scene;
    } else if (is(name, "Group") || is(name, "Transform")) {
        // The count rises even past the limit and the end handler lowers it again. With the limit
        // at 1000, the 1001st nested Group or Transform creates nothing and stops the parser.
        if (++groupDepth > kMaxGroupNesting) {
            tooDeep = true;
            if (openParser) {
                // Stopping with XML_FALSE cannot be resumed and makes the parse end in an error,
                // which loadX3D tells apart by tooDeep.
                XML_StopParser(openParser, XML_FALSE);
            }
        } else if (is(name, "Group")) {
            openGroup(new Group(), attributes);
        } else {
            startTransform(attributes);
        }
    } else if (is(name, "Viewpoint")) {
        startViewpoint(attributes);
    } else if (is(name, "Shape")) {
        startShape(attributes);
    } else if (is(name, "Appearance")) {
        startAppearance(attributes);
    } else if (is(name, "IndexedFaceSet")) {
        startIndexedFaceSet(attributes);
    } else if (is(name, "ImageTexture")) {
        startImageTexture(attributes);
    } else if (is(name, "Material")) {
        startMaterial(attributes);
    } else if (is(name, "Coordinate") || is(name, "Normal") || is(name, "TextureCoordinate")) {
        startFaceSetPart(name, attributes);
    } else if (is(name, "Sphere")) {
        startSphere(attributes);
    }
}

void x3dEndElement(void* /*userData*/, const char* name)
{
    // The end tags of a skipped subtree close nothing that was open around it.
    if (skipDepth > 0) {
        --skipDepth;
        return;
    }
    if (is(name, "Group") || is(name, "Transform")) {
        // The guard keeps the count from going below zero on an end tag with no matching counted
        // start.
        if (groupDepth > 0) {
            --groupDepth;
        }
        // A Scene nested in a group has no parent to go back to.
        if (currentGroup) {
            currentGroup = currentGroup->parent;
        }
    } else if (is(name, "Shape")) {
        currentShape = nullptr;
    } else if (is(name, "IndexedFaceSet")) {
        if (currentFaceSet) {
            // finish runs once the face set's index lists and its Coordinate, Normal and
            // TextureCoordinate children have all been read.
            currentFaceSet->finish();
        }
        currentFaceSet = nullptr;
    } else if (is(name, "Appearance")) {
        currentAppearance = nullptr;
    }
}

Scene* loadX3D(const char* fileName)
{
    const LoadingFile loading(fileName);
    FILE* file = openRegularFile(fileName, "r");
    if (!file) {
        // fatalExit ends the process with code 1, so no parser is created for a file that cannot
        // be opened.
        fatalExit(stdout, 1, "Error in loading file %s\n", fileName);
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        outOfMemoryExit();
    }
    XML_SetElementHandler(parser, x3dStartElement, x3dEndElement);
    // Nothing open is carried over from an earlier file, not even after a parse error.
    currentScene = nullptr;
    currentGroup = nullptr;
    currentShape = nullptr;
    currentAppearance = nullptr;
    currentFaceSet = nullptr;
    groupDepth = 0;
    skipDepth = 0;
    tooDeep = false;
    // Set before parsing so the depth check in x3dStartElement can stop this very parser.
    openParser = parser;

    int errorLine = 0;
    // errorLine is passed to parseWords and printed with either message below.
    if (!parseWords(parser, file, errorLine)) {
        if (tooDeep) {
            fatalExit(stderr, 1,
                      "Error in loading file %s: Group and Transform elements nested deeper than %d at line %d\n",
                      fileName, kMaxGroupNesting, errorLine);
        }
        // Any other parse error is reported but not fatal: the scene built up to that point is
        // still returned.
        std::fprintf(stderr, "%s at line %d\n", XML_ErrorString(XML_GetErrorCode(parser)), errorLine);
    }
    std::fclose(file);
    // Cleared before the parser is freed, so the start handler never holds a freed parser.
    openParser = nullptr;
    XML_ParserFree(parser);
    // Null when the file held no Scene element.
    return currentScene;
}

void loadPendingTextures(Scene* scene)
{
    for (ImageTexture* texture : pendingTextures) {
        texture->load();
    }
    // Runs after every texture load and even when no texture was queued, so the scene always gets
    // its headlight and default material here.
    ensureDefaultLightAndMaterial(scene);
}
