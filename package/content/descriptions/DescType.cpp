/*
 * Turns a value-type code into text by a linear search in one of two constant tables. Names are
 * fixed identifiers and are returned untranslated; labels are meant for display and pass through
 * Qt's translation on each call. Both searches want an exact match, so a mask of several types
 * counts as unknown: COLOR | GRAYSCALE is 0x3, which is in neither table.
 */
#include "package/content/descriptions/DescType.h"

#include <QCoreApplication>

#include <array>
#include <utility>

namespace Zelk::QLMData::Desc::Type {

namespace {

using Entry = std::pair<unsigned int, const char*>;

// Shorter than the label table: NO_TYPE, FXMAP_PARAMETER, PATH, VOID and TEMPLATE1 have a label
// but no name, so typeName gives "Unknown type" for them. The array size must follow the number of
// rows, because a surplus row would hold code 0 with a null text.
constexpr std::array<Entry, 12> names{{
    {COLOR, "COLOR"},
    {GRAYSCALE, "GRAYSCALE"},
    {BOOLEAN, "BOOLEAN"},
    {INTEGER1, "INTEGER1"},
    {INTEGER2, "INTEGER2"},
    {INTEGER3, "INTEGER3"},
    {INTEGER4, "INTEGER4"},
    {FLOAT1, "FLOAT1"},
    {FLOAT2, "FLOAT2"},
    {FLOAT3, "FLOAT3"},
    {FLOAT4, "FLOAT4"},
    {STRING, "STRING"},
}};

// QT_TRANSLATE_NOOP only marks the literals for extraction and leaves them unchanged. Its context
// must stay equal to the one typeLabel passes, or the translations are not found.
constexpr std::array<Entry, 17> labels{{
    {NO_TYPE, QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "no type")},
    {COLOR, QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "Color")},
    {GRAYSCALE, QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "Grayscale")},
    {BOOLEAN, QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "Boolean")},
    {INTEGER1, QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "Integer")},
    {INTEGER2, QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "Integer2")},
    {INTEGER3, QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "Integer3")},
    {INTEGER4, QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "Integer4")},
    {FLOAT1, QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "Float")},
    {FLOAT2, QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "Float2")},
    {FLOAT3, QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "Float3")},
    {FLOAT4, QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "Float4")},
    {FXMAP_PARAMETER, QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "Fx-Map parameter")},
    {STRING, QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "String")},
    {PATH, QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "Path")},
    {VOID, QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "Void")},
    {TEMPLATE1, QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "Template1")},
}};

// Gives a pointer to a string literal, which needs no release, or null when no row has the code.
// Both callers replace the null before they build a text.
template <std::size_t N>
const char* lookUp(const std::array<Entry, N>& table, unsigned int code)
{
    for (const auto& [entryCode, text] : table)
        if (entryCode == code)
            return text;
    return nullptr;
}

const char* const unknownType = QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::Type", "Unknown type");

} // namespace

QString typeName(unsigned int code)
{
    const char* name = lookUp(names, code);
    return QString::fromLatin1(name ? name : "Unknown type");
}

QString typeLabel(unsigned int code)
{
    const char* label = lookUp(labels, code);
    // The fallback is translated too, unlike the one in typeName.
    return QCoreApplication::translate("Zelk::QLMData::Desc::Type", label ? label : unknownType);
}

} // namespace Zelk::QLMData::Desc::Type

namespace Zelk::QLMData::Desc {

QString getTypeLabel(int code)
{
    // A negative code becomes a large unsigned one, such as -1 to 0xFFFFFFFF, and so reads as
    // unknown.
    return Type::typeLabel(static_cast<unsigned int>(code));
}

} // namespace Zelk::QLMData::Desc
