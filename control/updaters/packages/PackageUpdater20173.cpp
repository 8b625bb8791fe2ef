/*
 * Replaces binary mesh-baking settings stored in resources by readable text settings. The walk
 * visits the resources and converts at most one baking option in each: a scene option is decoded,
 * expanded into name and value pairs and appended to the place it came from, while the option of a
 * baked resource is replaced by a converter identifier. The two kinds are linked by a list of
 * identifiers that a scene option fills and the baked resources use up, so a scene has to be
 * visited before the resources baked from it.
 */
#include "control/updaters/packages/PackageUpdateRow.h"

#include "core/messages/Msg.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"
#include "package/content/Tree.h"
#include "control/updaters/streams/BakingSettings.h"
#include "control/updaters/streams/CheckedStreamReader.h"
#include "control/updaters/framework/DataTreeWalk.h"

#include <QSize>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

namespace {

const char* const package20173Context = "Zelk::QLMDataControl::PackageUpdater20173";

// Converter type id to converter identifier; the entry added last comes first.
using ConverterIdentifiers = QList<QPair<QByteArray, QByteArray>>;

// The plain settings that replace the scene's binary ones: option names ("/" between the
// levels) and value texts, in writing order.
using PlainSettings = std::vector<std::pair<QString, QString>>;

void appendOptionText(PlainSettings& settings, const QString& name, const QString& value)
{
    settings.emplace_back(name, value);
}

void appendOptionInt(PlainSettings& settings, const QString& name, int value)
{
    appendOptionText(settings, name, QString::number(value));
}

// Takes 64 bits because the sizes of Qt containers can be wider than int.
void appendOptionCount(PlainSettings& settings, const QString& name, qint64 value)
{
    appendOptionText(settings, name, QString::number(value));
}

void appendOptionDouble(PlainSettings& settings, const QString& name, double value)
{
    // "%f" writes six decimals, so 0.01 becomes "0.010000" and anything below half a millionth
    // becomes "0.000000".
    appendOptionText(settings, name, QString::asprintf("%f", value));
}

void appendOptionBool(PlainSettings& settings, const QString& name, bool value)
{
    appendOptionText(settings, name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

// At the end of a flat options list, one option per setting.
void appendSettings(Options& options, const PlainSettings& settings)
{
    for (const auto& [name, value] : settings) {
        auto* option = new Option;
        option->name.setValueWithoutHistory(name.toStdString());
        option->value.setValueWithoutHistory(value.toStdString());
        options.pushBackWithoutHistory(option);
    }
}

// Into a settings tree as the format updater of 1.1.0.201804 moves an option there: the
// name split at every "/", each level the first group of that name (appended when there
// is none), the value a text leaf appended to the last level.
void appendSettings(Tree& tree, const PlainSettings& settings)
{
    for (const auto& [name, value] : settings) {
        const QStringList parts = name.split(u'/');
        // The loop stops before the last part, which names the leaf. For
        // "bakingresourceoutputmodel/folder" it runs once, to find or append the group
        // "bakingresourceoutputmodel", and "folder" then becomes a leaf in it. A name without "/"
        // skips the loop and lands at the top of the tree.
        Tree* level = &tree;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            const std::string part = parts[i].toStdString();
            TreeList* group = nullptr;
            for (Data::BaseObject* child : *level) {
                // The cast passes over leaves, so a leaf that has the same name as a group is not
                // mistaken for one.
                auto* list = dynamic_cast<TreeList*>(child);
                if (list && list->name.value() == part) {
                    group = list;
                    break;
                }
            }
            if (!group) {
                group = new TreeList;
                group->name.setValueWithoutHistory(part);
                level->pushBackWithoutHistory(group);
            }
            level = &group->tree;
        }
        // Leaves are appended without a search, unlike groups: a setting name given twice would
        // yield two leaves.
        auto* leaf = new TreeValueStr;
        leaf->name.setValueWithoutHistory(parts.back().toStdString());
        leaf->value.setValueWithoutHistory(value.toStdString());
        level->pushBackWithoutHistory(leaf);
    }
}

// Tells whether the converter is one of the bakers that take the shared mesh settings. The whole
// id has to match, including case.
bool isDetailBaker(const BakingConverterSettings& converter)
{
    static const char* const Ids[] = {
        "BakerMeshConverterGLMapBakerManager.HeightFromDetail",
        "BakerMeshConverterGLMapBakerManager.NormalFromDetail",
        "BakerMeshConverterGLMapBakerManager.ColorFromDetail",
        "BakerMeshConverterGLMapBakerManager.AOFromDetail",
        "BakerMeshConverterGLMapBakerManager.BentNormalsFromDetail",
        "BakerMeshConverterGLMapBakerManager.MaskFromDetail",
        "BakerMeshConverterGLMapBakerManager.ThicknessFromDetail",
        "BakerMeshConverterGLMapBakerManager.TextureFromDetail",
        "BakerMeshConverterGLMapBakerManager.PositionFromDetail",
        "BakerMeshConverterGLMapBakerManager.CurvatureFromDetail",
    };
    return std::any_of(std::begin(Ids), std::end(Ids), [&](const char* id) { return converter.meshConverterID == id; });
}

// Finds the first converter that passes the test, or null when none does. The pointer leads into
// settings.converters, so it is valid only while that list lives and stays unchanged.
template <class Test>
const BakingConverterSettings* firstConverter(const BakingSceneSettings& settings, Test test)
{
    for (const BakingConverterSettings& converter : settings.converters)
        if (test(converter))
            return &converter;
    return nullptr;
}

// A name the converter lacks gives an invalid QVariant, which the callers turn into defaults:
// false, 0, an empty text, or a QSize of -1 by -1.
QVariant property(const BakingConverterSettings& converter, const char* name)
{
    return converter.properties.value(QString::fromLatin1(name));
}

// The names of the converter's properties written as such, in map order.
QStringList keptPropertyNames(const BakingConverterSettings& converter, bool vectorial)
{
    static const QStringList Common = {QStringLiteral("AbstractMapBaker.OutputSize"),
                                       QStringLiteral("AbstractMapBaker.DilationWidth"),
                                       QStringLiteral("AbstractMapBaker.ApplyDiffusion")};
    static const QStringList Mesh = {
        QStringLiteral("HiPolyMesh"),     QStringLiteral("UseLowPolyAsHighPoly"), QStringLiteral("MaxHeight"),
        QStringLiteral("MaxDepth"),       QStringLiteral("RelativeScale"),        QStringLiteral("UseCage"),
        QStringLiteral("CageMesh"),       QStringLiteral("IgnoreBackface"),       QStringLiteral("FilterMethod"),
        QStringLiteral("SkewCorrection"), QStringLiteral("InvertSkewCorrection"), QStringLiteral("SkewMap")};
    QStringList names;
    // The common names are dropped for each converter, the mesh names only for non-vectorial ones.
    // "AbstractMapBaker.UVSet" is in neither list, so it stays among the converter's own
    // properties although a shared default is written from it too.
    for (const QString& name : converter.properties.keys())
        if (!Common.contains(name) && (vectorial || !Mesh.contains(name)))
            names << name;
    return names;
}

// Flattens the scene settings into options, group by group: output, meshes, default values, then
// one numbered block per converter. Shared values have no place of their own in the input, so each
// group takes them from the first converter that does not override them. With converters A
// (overriding), B and C (not overriding), B supplies the values; if all of them override, the
// settings taken from that converter are left out. Returns the type ids with their identifiers for
// the baked resources.
ConverterIdentifiers convertBakingSceneSettings(PlainSettings& options, const BakingSceneSettings& settings)
{
    if (const auto* source = firstConverter(settings, [](const auto& c) { return !c.overrideOutputFileParams; })) {
        appendOptionText(options, QStringLiteral("bakingresourceoutputmodel/folder"), source->outputFolder);
        appendOptionText(options, QStringLiteral("bakingresourceoutputmodel/nameScheme"), source->resourceName);
        appendOptionBool(options, QStringLiteral("bakingresourceoutputmodel/placeIntoSpecificFolder"),
                         source->inSubFolder);
        appendOptionInt(options, QStringLiteral("bakingresourceoutputmodel/resourceMethod"), source->resourceMethod);
    }
    // Kept in a variable because two groups need it: the mesh settings here and two of the default
    // values further down.
    const auto* detail =
        firstConverter(settings, [](const auto& c) { return isDetailBaker(c) && !c.overrideBakersParams; });
    if (detail) {
        const QString prefix = QStringLiteral("bakingresourcemeshesmodel/");
        appendOptionText(options, prefix + "cagepath", property(*detail, "CageMesh").toString());
        // The meaning is inverted: distanceWith is true when no cage is used, and so also when
        // "UseCage" is missing.
        appendOptionBool(options, prefix + "distanceWith", !property(*detail, "UseCage").toBool());
        appendOptionDouble(options, prefix + "frontal", property(*detail, "MaxHeight").toDouble());
        appendOptionBool(options, prefix + "ignoreBackface", property(*detail, "IgnoreBackface").toBool());
        appendOptionBool(options, prefix + "invertSkew", property(*detail, "InvertSkewCorrection").toBool());
        appendOptionInt(options, prefix + "matchBy", property(*detail, "FilterMethod").toInt());
        const QStringList meshes = property(*detail, "HiPolyMesh").toStringList();
        // Lists are written with entries counted from 1 and a separate size. Two meshes give
        // "meshes/1/mesh", "meshes/2/mesh" and a "meshes/size" of 2; without meshes only the size
        // 0 is written.
        for (int i = 0; i < meshes.size(); ++i)
            appendOptionText(options, prefix + QStringLiteral("meshes/%1/mesh").arg(i + 1), meshes[i]);
        appendOptionCount(options, prefix + "meshes/size", meshes.size());
        appendOptionDouble(options, prefix + "rear", property(*detail, "MaxDepth").toDouble());
        appendOptionBool(options, prefix + "relativeToBb", property(*detail, "RelativeScale").toBool());
        appendOptionBool(options, prefix + "useSkew", property(*detail, "SkewCorrection").toBool());
        appendOptionText(options, prefix + "skewpath", property(*detail, "SkewMap").toString());
        appendOptionBool(options, prefix + "useLowAsHighPoly", property(*detail, "UseLowPolyAsHighPoly").toBool());
    }
    const QString defaults = QStringLiteral("bakingresourcedefaultvaluesmodel/");
    if (const auto* common =
            firstConverter(settings, [](const auto& c) { return !c.overrideParamsCommonToAllBakers; })) {
        // Without a stored output size this is the invalid QSize, and both height and width are
        // written as -1.
        const QSize size = property(*common, "AbstractMapBaker.OutputSize").toSize();
        appendOptionBool(options, defaults + "applyDiffusion",
                         property(*common, "AbstractMapBaker.ApplyDiffusion").toBool());
        appendOptionInt(options, defaults + "dilationWidth",
                        property(*common, "AbstractMapBaker.DilationWidth").toInt());
        appendOptionInt(options, defaults + "outputSize/height", size.height());
        appendOptionInt(options, defaults + "outputSize/width", size.width());
        appendOptionInt(options, defaults + "uvSet", property(*common, "AbstractMapBaker.UVSet").toInt());
    }
    // These two defaults come from the detail baker, which may be another converter than the one
    // that supplied the defaults above.
    if (detail) {
        appendOptionBool(options, defaults + "averageNormals", property(*detail, "SmoothNormals").toBool());
        appendOptionInt(options, defaults + "subsampling", property(*detail, "SubSampling").toInt());
    }
    // Written unconditionally, even for a scene without converters.
    appendOptionText(options, defaults + "format", QStringLiteral("Portable Network Graphics (*.png)"));

    ConverterIdentifiers identifiers;
    for (int k = 0; k < settings.converters.size(); ++k) {
        const BakingConverterSettings& converter = settings.converters[k];
        const QString id = QString::fromUtf8(converter.meshConverterID);
        // Prepending puts the last converter first, and the lookup for a baked resource takes the
        // first match. If converters a and b share a type id, the first baked resource of that
        // type gets b and the next one gets a. The id is passed through QString on purpose of
        // equality: the lookup key takes the same route, so bytes that are not valid UTF-8 are
        // altered alike on both sides.
        identifiers.prepend({id.toUtf8(), converter.identifier.toUtf8()});
        const QString p = QStringLiteral("bakingresourcemodel/converters/%1/").arg(k + 1);
        appendOptionText(options, p + "converterid", id);
        appendOptionText(options, p + "format", converter.format);
        appendOptionText(options, p + "identifier", converter.identifier);
        // Decides both the branch the properties are written under and whether the mesh names stay
        // among them.
        const bool vectorial = converter.meshConverterID == "VectorialMeshConverter";
        const QString list = p + (vectorial ? "vectorialmeshconverter/properties/" : "imagemeshconverter/properties/");
        // The names are fixed before numbering, so the indexes run from 1 without gaps although
        // some properties were left out.
        const QStringList names = keptPropertyNames(converter, vectorial);
        for (int j = 0; j < names.size(); ++j) {
            appendOptionText(options, list + QStringLiteral("%1/id").arg(j + 1), names[j]);
            appendOptionText(options, list + QStringLiteral("%1/value").arg(j + 1),
                             converter.properties.value(names[j]).toString());
        }
        appendOptionCount(options, list + "size", names.size());
        appendOptionBool(options, p + "isselected", converter.isSelected);
        const QSize size = property(converter, "AbstractMapBaker.OutputSize").toSize();
        appendOptionInt(options, p + "outputSize/height", size.height());
        appendOptionInt(options, p + "outputSize/width", size.width());
        // Four entries carry two flags: 1 and 4 follow the parameters common to all bakers, 2 and
        // 3 those of the bakers. The size written after them has to match their number.
        appendOptionBool(options, p + "guiProperties/1/isOverriden", converter.overrideParamsCommonToAllBakers);
        appendOptionBool(options, p + "guiProperties/2/isOverriden", converter.overrideBakersParams);
        appendOptionBool(options, p + "guiProperties/3/isOverriden", converter.overrideBakersParams);
        appendOptionBool(options, p + "guiProperties/4/isOverriden", converter.overrideParamsCommonToAllBakers);
        appendOptionInt(options, p + "guiProperties/size", 4);
    }
    appendOptionCount(options, QStringLiteral("bakingresourcemodel/converters/size"), settings.converters.size());
    return identifiers;
}

template <class Entry>
QByteArray decodedValue(const Entry& option)
{
    // By default fromBase64 skips characters outside the alphabet instead of failing, so damaged
    // text shows up only when the decoded stream is read.
    return QByteArray::fromBase64(QByteArray::fromStdString(option.value.value()));
}

// Converts the first baking option among the entries of the list (Option in a flat options
// list, a text leaf at the top of a tree); false when the list holds none.
template <class Entry, class List>
bool convertFirstBakingOption(List& options, const Resource& resource, ConverterIdentifiers& identifiers,
                              const QSharedPointer<Core::Msg>& message)
{
    // Both branches leave the function after the first hit. That is also what makes changing the
    // list inside the loop possible, as the iterator is not used again after an erase or an
    // append.
    for (auto it = options.begin(); it != options.end(); ++it) {
        // In a tree the entries can also be groups or other kinds of value; the cast passes over
        // them.
        auto* option = dynamic_cast<Entry*>(*it);
        if (!option)
            continue;
        const std::string& name = option->name.value();
        if (name == "BakingSceneResourceOptions") {
            QString error;
            // An error is noted but does not stop the conversion: whatever settings came back are
            // written out, and the binary option goes away in either case.
            const BakingSceneSettings settings = readBakingSceneSettings(decodedValue(*option), &error);
            if (!error.isEmpty())
                noteUnreadableOption(message, package20173Context, QStringLiteral("BakingSceneResourceOptions"),
                                     QString::fromStdString(resource.identifier.value()), error);
            // The erase has to come before the append, because growing the list could invalidate
            // the iterator. The value was decoded beforehand, so the option is no longer needed.
            options.eraseWithoutHistory(it);
            PlainSettings plain;
            // Replaces the list instead of adding to it: identifiers left over from an earlier
            // scene option are dropped here.
            identifiers = convertBakingSceneSettings(plain, settings);
            appendSettings(options, plain);
            return true;
        }
        if (name == "BakingResourceOptions") {
            CheckedStreamReader reader(decodedValue(*option));
            QString text;
            qint32 number = 0;
            QByteArray id;
            // The reads follow the order of the stream and stop at the first failure. The text and
            // the number are read only to get to the byte array behind them, the type id of the
            // converter.
            if (!reader.readStreamVersion() || !reader.readString(text) || !reader.readInt32(number) ||
                !reader.readByteArray(id)) {
                noteUnreadableOption(message, package20173Context, QStringLiteral("BakingResourceOptions"),
                                     QString::fromStdString(resource.identifier.value()), reader.error());
                // A failed read may have left something in id. Emptied, it can match only a
                // converter whose type id is empty too; without such a match the option is removed
                // below.
                id.clear();
            }
            const QByteArray key = QString::fromUtf8(id).toUtf8();
            const auto found = std::find_if(identifiers.begin(), identifiers.end(),
                                            [&](const auto& entry) { return entry.first == key; });
            if (found == identifiers.end()) {
                options.eraseWithoutHistory(it);
            } else {
                // From here on the option holds the identifier as plain text, no longer Base64.
                option->value.setValueWithoutHistory(found->second.toStdString());
                // Each identifier is given out once, so the next resource with the same type id
                // gets the next converter of that type.
                identifiers.erase(found);
            }
            // Also true when the option was removed, so that the caller does not go on to search
            // the tree.
            return true;
        }
    }
    return false;
}

// The settings are where the chain has left them: in the flat options of formats before
// 1.1.0.201804, at the top of the resource's tree once that format's updater has moved them
// (it runs on the text before any package updater, so a chain from an older package meets
// them there).
void convertResourceBakingOptions(Resource& resource, ConverterIdentifiers& identifiers,
                                  const QSharedPointer<Core::Msg>& message)
{
    if (!convertFirstBakingOption<Option>(resource.options, resource, identifiers, message))
        convertFirstBakingOption<TreeValueStr>(resource.tree, resource, identifiers, message);
}

bool convertBakingSettings(Package* package, const QString&, const QSharedPointer<Core::Msg>& message,
                           Core::ProgressCB*)
{
    if (!package)
        return true; // nothing to convert
    // One list for the whole walk, since the scene option and the baked options sit in different
    // resources. While it is empty, a baked option finds no match and is removed.
    ConverterIdentifiers identifiers;
    UpdaterTools::Data::recForAllChildren(
        package,
        [&](Data::BaseObject* object) {
            if (auto* resource = dynamic_cast<Resource*>(object))
                convertResourceBakingOptions(*resource, identifiers, message);
            return true;
        },
        UpdaterTools::Data::BeforeChildren);
    // Visiting a resource before its children lets a scene option fill the identifiers before
    // resources beneath it look theirs up.
    return true;
}

} // namespace

const PackageUpdateRow bakingSettingsUpdate{package20173Context, "Update the bakers informations",
                                            "Convert the serialized informations from binary to xml",
                                            &convertBakingSettings};

} // namespace Zelk::QLMDataControl
