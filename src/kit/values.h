// Attribute value texts of both XML readers turned into record values.
// A number that cannot be read leaves its target unchanged and ends the value.
#pragma once

#include <string>
#include <vector>

#include "kit/vec.h"

void parseBool(const char* text, bool& target);
void parseString(const char* text, std::string& target);
void parseInt(const char* text, int& target);
void parseFloat(const char* text, float& target);
void parseFloat2(const char* text, float& a, float& b);
void parseFloat3(const char* text, float& x, float& y, float& z);
void parseFloat4(const char* text, float& x, float& y, float& z, float& w);
void parseIntList(const char* text, std::vector<int>& list);
void parseFloatList(const char* text, std::vector<float>& list);
// Groups after the first need one separator character before them.
void parseVec2List(const char* text, std::vector<Vec2f*>& list);
void parseVec3List(const char* text, std::vector<Vec3f*>& list);
// The same, into lists of values.
void parseVec2List(const char* text, std::vector<Vec2f>& list);
void parseVec3List(const char* text, std::vector<Vec3f>& list);
// printf's %g with six significant digits.
std::string floatToString(float value);
// The text with ", <, > and & as character references, so that an attribute value
// written between double quotes reads back unchanged.
std::string xmlEscape(const std::string& text);
