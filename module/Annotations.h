#pragma once
// Annotations of property, plug-in and material descriptions: free text keys and values.

#include "module/Value.h"

#include <array>
#include <string>
#include <unordered_map>

namespace Zelk::Module {

using AnnotationMap = std::unordered_map<std::string, std::string>;

// Annotations of property, plug-in and material descriptions: free text keys and values.
struct Annotations {
    AnnotationMap entries;
    std::array<Value, 4> values;
};

enum ColorSpace : int { ColorSpaceLinear = 0, ColorSpaceGammaCorrected = 1, ColorSpaceSrgb = 2 };

std::string getAnnotation(const AnnotationMap& map, const std::string& key, bool* found = nullptr);
void setAnnotation(AnnotationMap& map, const std::string& key, std::string value);
void removeAnnotation(AnnotationMap& map, const std::string& key);

// Setters of a text remove the key when the text is empty.
void setDescription(AnnotationMap& map, std::string text);
void setDisplayName(AnnotationMap& map, std::string text);
void setDisplayGroup(AnnotationMap& map, std::string text);
void setGroup(AnnotationMap& map, std::string text);
void setUsage(AnnotationMap& map, std::string text);
std::string getDisplayGroup(const AnnotationMap& map);
std::string getGroup(const AnnotationMap& map);
std::string getEffectiveGroup(const AnnotationMap& map);
std::string getUsage(const AnnotationMap& map);

int getColorSpace(const AnnotationMap& map);
void setColorSpace(AnnotationMap& map, int colorSpace);

// Flags are stored as "1" and tested by the presence of the key.
bool isPinVisible(const AnnotationMap& map);
void setPinVisible(AnnotationMap& map, bool visible);
bool isVisible(const AnnotationMap& map);
void setVisible(AnnotationMap& map, bool visible);
bool isReadOnly(const AnnotationMap& map);
void setReadOnly(AnnotationMap& map, bool readOnly);

} // namespace Zelk::Module
