#include "control/updaters/v2019/QLMFormatUpdater201901.h"

#include "core/UVTileCoordinate.h"
#include "control/updaters/framework/UpdaterDom.h"

#include <map>

namespace Zelk::QLMDataControl {

using namespace UpdaterDom;

namespace {

// Old baking parameter identifiers and the identifiers that replace them; no new
// identifier is also an old one. Built at the first update, not at program load: most runs
// read no package that old.
const std::map<QString, QString>& bakingParameterRenames()
{
    static const std::map<QString, QString> renames{
        {"AbstractMapBaker.OutputSize", "Common.OutputSize"},
        {"AbstractMapBaker.UVSet", "Common.UVSet"},
        {"AbstractMapBaker.DilationWidth", "Common.DilationWidth"},
        {"AbstractMapBaker.ApplyDiffusion", "Common.ApplyDiffusion"},
        {"FilterMethod", "Detail.FilterMethod"},
        {"IgnoreBackface", "Detail.IgnoreBackface"},
        {"InvertSkewCorrection", "Detail.InvertSkewCorrection"},
        {"UseLowPolyAsHighPoly", "Detail.LowAsHigh"},
        {"MaxDepth", "Detail.MaxDepth"},
        {"MaxHeight", "Detail.MaxHeight"},
        {"RelativeScale", "Detail.RelativeScale"},
        {"SkewCorrection", "Detail.SkewCorrection"},
        {"SkewMap", "Detail.SkewMap"},
        {"SmoothNormals", "Detail.SmoothNormals"},
        {"SubSampling", "Detail.SubSampling"},
        {"UseCage", "Detail.UseCage"},
        {"NormalWP", "Additional.NormalWorldSpace"},
        {"ResultType", "Detail.NormalCommon.ResultType"},
        {"Distribution", "Detail.SecondaryCommon.Distribution"},
        {"FilterMethodSecondary", "Detail.SecondaryCommon.FilterMethodSecondary"},
        {"IgnoreBackfaceSecondary", "Detail.SecondaryCommon.IgnoreBackfaceSecondary"},
        {"MaxDistance", "Detail.SecondaryCommon.MaxDistance"},
        {"MaxDistanceRelativeScale", "Detail.SecondaryCommon.MaxDistanceRelativeScale"},
        {"MinDistance", "Detail.SecondaryCommon.MinDistance"},
        {"NbSecondary", "Detail.SecondaryCommon.NbSecondary"},
        {"Spread", "Detail.SecondaryCommon.Spread"},
        {"Axis", "Position.Axis"},
        {"Mode", "Position.Mode"},
        {"Normalization", "Position.Normalization"},
        {"NormalizationScale", "Position.NormalizationScale"},
        {"SeAOMapBaker.DistanceFade", "SeAO.DistanceFade"},
        {"SeAOMapBaker.ErrorBias", "SeAO.ErrorBias"},
        {"SeAOMapBaker.InvertNormals", "SeAO.InvertNormals"},
        {"SeAOMapBaker.Quality", "SeAO.Quality"},
        {"SeAOMapBaker.UseNeighbors", "SeAO.UseNeighbors"},
        {"Attenuation", "Detail.AO.Attenuation"},
        {"CurvatureMapBaker.CurvMult", "Curvature.CurvMult"},
        {"CurvatureMapBaker.EnableSeams", "Curvature.EnableSeams"},
        {"CurvatureMapBaker.PerVertex", "Curvature.PerVertex"},
        {"CurvatureMapBaker.SeamsPower", "Curvature.SeamsPower"},
        {"Intensity", "Detail.Curvature.Intensity"},
        {"SoftSaturate", "Detail.Curvature.SoftSaturate"},
        {"ColorSource", "Detail.Color.ColorSource"},
        {"ColorGenerator", "Detail.Color.ColorGenerator"},
        {"BakeType", "NWS.BakeType"},
        {"FilteringMode", "Detail.Texture.FilteringMode"},
        {"HighPolyUVSet", "Detail.Texture.HighPolyUVSet"},
        {"TextureFileName", "Detail.Texture.TextureFileName"},
        {"VectorialMeshConverter.ColorMode", "UV2Svg.ColorMode"},
        {"VectorialMeshConverter.Padding", "UV2Svg.Padding"},
        {"ConstDirection", "WorldDirection.ConstDirection"},
        {"DirectionMap", "WorldDirection.DirectionMap"},
        {"WorldDirectionX", "WorldDirection.X"},
        {"WorldDirectionY", "WorldDirection.Y"},
        {"WorldDirectionZ", "WorldDirection.Z"},
    };
    return renames;
}

// Names that depend on the baker, for names that are not keys of the table above.
struct BakerRename
{
    const char* oldName;
    std::initializer_list<const char*> bakers;
    const char* newName;
};

const BakerRename BakerRenames[] = {
    {"InvertGreen",
     {"Ambient Occlusion", "Ambient Occlusion Map from Mesh", "Curvature", "World Space Normals",
      "World Space Direction"},
     "Additional.InvertGreen"},
    {"InvertGreen", {"Transferred Texture from Mesh"}, "Detail.Texture.IsNormalMap"},
    {"InvertGreen", {"Bent Normals Map from Mesh", "Normal Map from Mesh"}, "Detail.NormalCommon.InvertGreen"},
    {"NormalMap",
     {"Ambient Occlusion", "Ambient Occlusion Map from Mesh", "Bent Normals Map from Mesh", "Curvature",
      "Normal Map from Mesh", "World Space Direction", "World Space Normals"},
     "Additional.NormalMap"},
    {"NormalMap", {"Transferred Texture from Mesh"}, "Detail.Texture.TextureFileName"},
    {"MaximizeRange", {"Curvature Map from Mesh"}, "Detail.Curvature.MaximizeRange"},
    {"MaximizeRange", {"Height Map from Mesh", "Thickness Map from Mesh"}, "Detail.Distance.MaximizeRange"},
};

const QString NameTag = QStringLiteral("name");
const QString Value = QStringLiteral("value");

QString bakerRename(const QString& name, const QString& baker)
{
    for (const BakerRename& row : BakerRenames) {
        if (name != QLatin1String(row.oldName))
            continue;
        for (const char* rowBaker : row.bakers)
            if (baker == QLatin1String(rowBaker))
                return QString::fromLatin1(row.newName);
    }
    return {};
}

// The UV tile of a UDIM number; numbers up to 1000, or text that is none, give -1x-1.
QString uvTileText(const QString& udim)
{
    bool ok = false;
    const int number = udim.toUShort(&ok);
    Core::UVTileCoordinate tile{-1, -1};
    if (ok && number > 1000)
        tile = {(number - 1001) % 10, (number - 1001) / 10};
    return QString::fromStdString(tile.toString());
}

// The baker's name: the first "identifier" entry below the converter list's parent, up to
// its first " [".
QString bakerName(const QDomElement& converter)
{
    for (const QDomElement& entry : elementsNamed(converter.parentNode(), QStringLiteral("treestr")))
        if (childValue(entry, NameTag) == QLatin1String("identifier")) {
            const QString identifier = childValue(entry, Value);
            return identifier.left(identifier.indexOf(QLatin1String(" [")));
        }
    return {};
}

// Migrates the property names below one converter list; the number of changes.
int migrateConverter(const QDomElement& converter)
{
    const QString baker = bakerName(converter);
    int changes = 0;
    for (const QDomElement& entry : elementsNamed(converter, QStringLiteral("treestr"))) {
        if (childValue(entry, NameTag) != QLatin1String("id") || !isInDocument(entry))
            continue;
        QDomElement value = entry.firstChildElement(Value);
        const QString property = value.attribute(QStringLiteral("v"));
        QString renamed;
        if (const auto found = bakingParameterRenames().find(property); found != bakingParameterRenames().end())
            renamed = found->second;
        else if (property == QLatin1String("AbstractMapBaker.UVMax")) {
            // The property list goes, uncounted.
            QDomNode list = entry.parentNode().parentNode();
            list.parentNode().removeChild(list);
            continue;
        } else if (property == QLatin1String("AbstractMapBaker.UDIMNumber")) {
            value.setAttribute(QStringLiteral("v"), QStringLiteral("Common.UVTile"));
            ++changes;
            for (const QDomElement& field : elementsNamed(entry.parentNode(), QStringLiteral("treestr")))
                if (childValue(field, NameTag) == Value) {
                    QDomElement number = field.firstChildElement(Value);
                    number.setAttribute(QStringLiteral("v"), uvTileText(number.attribute(QStringLiteral("v"))));
                    ++changes;
                }
            continue;
        } else
            renamed = bakerRename(property, baker);
        if (renamed.isEmpty())
            continue;
        value.setAttribute(QStringLiteral("v"), renamed);
        ++changes;
    }
    return changes;
}

} // namespace

const FormatUpdaterTexts QLMFormatUpdater201901::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater201901",
    "Dyx::Core::QLMFormatUpdater201807",
    "Baking property names update.",
    "Changes old baking property names into a more coherent naming convention.",
    "The export options have been changed successfully",
    "Xml",
    "Dyx::Core",
};

// Lists and entries are walked as taken at the start, skipping what a removal took out of
// the document: every entry is looked at once in document order, which migrates as a walk
// over the live lists that revisits a converter after each removal does.
bool QLMFormatUpdater201901::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&,
                                       Core::ProgressCB*) const
{
    int changes = 0;
    for (const QDomElement& list : elementsNamed(document, QStringLiteral("treelist"))) {
        const QString name = childValue(list, NameTag);
        if ((name == QLatin1String("imagemeshconverter") || name == QLatin1String("vectorialmeshconverter"))
            && isInDocument(list))
            changes += migrateConverter(list);
    }
    return changes > 0;
}

} // namespace Zelk::QLMDataControl
