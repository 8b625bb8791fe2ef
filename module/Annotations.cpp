/*
 * Gives typed access to annotations that are stored as plain text in a string map. The presence of
 * a key carries meaning of its own: flags read nothing else, and clearing a text takes its key
 * out. Readers fall back to a default for a missing key instead of failing.
 */
#include "module/Annotations.h"

namespace Zelk::Module {

namespace {

// Dropping the key keeps "empty" and "not set" the same for these texts; setAnnotation, in
// contrast, stores an empty text as it is.
void setOrRemove(AnnotationMap& map, const std::string& key, std::string text)
{
    if (text.empty())
        map.erase(key);
    else
        map[key] = std::move(text);
}

// Readers ignore the text, so a flag key holding "0" still counts as set; clearing has to erase
// it.
void setFlag(AnnotationMap& map, const std::string& key, bool set)
{
    if (set)
        map[key].assign(1, '1');
    else
        map.erase(key);
}

} // namespace

// An empty result can mean a missing key or a stored empty text; only found tells them apart.
std::string getAnnotation(const AnnotationMap& map, const std::string& key, bool* found)
{
    const auto it = map.find(key);
    if (found)
        *found = it != map.end();
    return it != map.end() ? it->second : std::string();
}

void setAnnotation(AnnotationMap& map, const std::string& key, std::string value) { map[key] = std::move(value); }
void removeAnnotation(AnnotationMap& map, const std::string& key) { map.erase(key); }

void setDescription(AnnotationMap& map, std::string text) { setOrRemove(map, "description", std::move(text)); }
void setDisplayName(AnnotationMap& map, std::string text) { setOrRemove(map, "displayName", std::move(text)); }
void setDisplayGroup(AnnotationMap& map, std::string text) { setOrRemove(map, "displayGroup", std::move(text)); }
void setGroup(AnnotationMap& map, std::string text) { setOrRemove(map, "group", std::move(text)); }
void setUsage(AnnotationMap& map, std::string text) { setOrRemove(map, "usage", std::move(text)); }
std::string getDisplayGroup(const AnnotationMap& map) { return getAnnotation(map, "displayGroup"); }
std::string getGroup(const AnnotationMap& map) { return getAnnotation(map, "group"); }
std::string getUsage(const AnnotationMap& map) { return getAnnotation(map, "usage"); }

std::string getEffectiveGroup(const AnnotationMap& map)
{
    std::string group = getDisplayGroup(map);
    return group.empty() ? getGroup(map) : group;
}

// The comparison is case-sensitive: "sRGB", like a missing key, reads as gamma corrected.
int getColorSpace(const AnnotationMap& map)
{
    const std::string text = getAnnotation(map, "colorSpace");
    if (text == "linear")
        return ColorSpaceLinear;
    if (text == "srgb")
        return ColorSpaceSrgb;
    return ColorSpaceGammaCorrected;
}

void setColorSpace(AnnotationMap& map, int colorSpace)
{
    // The enum value is the index, so the names must stay in enum order: 2 stores "srgb". A value
    // out of range leaves the old entry in place.
    static const char* const names[] = {"linear", "gammaCorrected", "srgb"};
    if (colorSpace >= ColorSpaceLinear && colorSpace <= ColorSpaceSrgb)
        map["colorSpace"] = names[colorSpace];
}

// Visibility is stored inverted, as a hidden flag, so an item without annotations is visible.
bool isPinVisible(const AnnotationMap& map) { return map.find("gui::pin_hidden") == map.end(); }
void setPinVisible(AnnotationMap& map, bool visible) { setFlag(map, "gui::pin_hidden", !visible); }
bool isVisible(const AnnotationMap& map) { return map.find("isHidden") == map.end(); }
void setVisible(AnnotationMap& map, bool visible) { setFlag(map, "isHidden", !visible); }
bool isReadOnly(const AnnotationMap& map) { return map.find("isReadOnly") != map.end(); }
void setReadOnly(AnnotationMap& map, bool readOnly) { setFlag(map, "isReadOnly", readOnly); }

} // namespace Zelk::Module
