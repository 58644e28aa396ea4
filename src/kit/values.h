// Attribute value texts of both XML readers turned into record values.
// A number that cannot be read leaves its target unchanged and ends the value.
#pragma once

#include <string>
#include <vector>

#include "kit/vec.h"

// How the numbers of a value are separated.
enum class ValueForm {
    // White space between numbers; in vector lists one separator character, whatever
    // it is, after every group but the last. The movie's own values.
    Plain,
    // X3D's: a comma counts as white space everywhere, and the groups of a vector list
    // may follow each other with white space alone; a separator character is taken
    // only where it cannot begin a number.
    X3D,
};

void parseBool(const char* text, bool& target);
void parseString(const char* text, std::string& target);
void parseInt(const char* text, int& target, ValueForm form = ValueForm::Plain);
void parseFloat(const char* text, float& target, ValueForm form = ValueForm::Plain);
void parseFloat2(const char* text, float& a, float& b, ValueForm form = ValueForm::Plain);
void parseFloat3(const char* text, float& x, float& y, float& z, ValueForm form = ValueForm::Plain);
void parseFloat4(const char* text, float& x, float& y, float& z, float& w, ValueForm form = ValueForm::Plain);
void parseIntList(const char* text, std::vector<int>& list, ValueForm form = ValueForm::Plain);
void parseFloatList(const char* text, std::vector<float>& list, ValueForm form = ValueForm::Plain);
void parseVec2List(const char* text, std::vector<Vec2f*>& list, ValueForm form = ValueForm::Plain);
void parseVec3List(const char* text, std::vector<Vec3f*>& list, ValueForm form = ValueForm::Plain);
// The same, into lists of values.
void parseVec2List(const char* text, std::vector<Vec2f>& list, ValueForm form = ValueForm::Plain);
void parseVec3List(const char* text, std::vector<Vec3f>& list, ValueForm form = ValueForm::Plain);
// printf's %g with six significant digits.
std::string floatToString(float value);
// The text with ", <, > and & as character references, so that an attribute value
// written between double quotes reads back unchanged.
std::string xmlEscape(const std::string& text);
