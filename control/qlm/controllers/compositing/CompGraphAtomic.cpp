/*
 * Describes the node kinds a compositing graph can be built from: the built-in filters and four
 * fixed kinds for inputs and output. An object holds little more than a URL, a kind and a filter
 * id. Labels, colours, icons and connectors are looked up on each call, in a static table for the
 * fixed kinds and in the filter library for filters. urlOfKind and urlOfFilter write the URLs that
 * fromUrl reads back, so both sides must agree on the paths and the uid query.
 */
#include "control/qlm/controllers/compositing/CompGraphAtomic.h"

#include "core/urls/Url.h"
#include "module/Annotations.h"
#include "module/PluginDesc.h"
#include "module/PropertyDesc.h"
#include "module/QlmTypeFlags.h"
#include "module/ScopedName.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/nodes/FilterColors.h"
#include "package/nodes/Filters.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescType.h"
#include "control/qlm/controllers/compositing/CompNodeController.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <optional>

namespace Zelk::QLMDataControl {

using QLMData::Desc::FiltersEnum;

namespace {

constexpr unsigned int passThroughFilter = QLMData::Desc::PASSTHROUGH;
// Colour or greyscale with a float or float4 alternative keeps only the image types.
constexpr unsigned int imageTypes = 0x3;
constexpr unsigned int floatAlternatives = 0x900;

// The texts are stored untranslated: QT_TRANSLATE_NOOP marks them for extraction, and getLabel and
// getKindDescription translate them on each call. The contexts here and there must match, or the
// translation is not found.
struct FixedKind
{
    const char* path;
    const char* label;
    const char* description;
    const char* icon;
    QColor colour;
};

// The table has no row for Filter, so rows are shifted by one against the enum: Output = 4 reads
// kinds[3]. Rows must keep the enum's order. Filter and values out of range give null, which the
// public getters turn into empty answers.
const FixedKind* fixedKind(CompGraphAtomic::Kind kind)
{
    static const QColor inputColour(163, 161, 178, 255);
    static const FixedKind kinds[] = {
        {"compnode_inputgrayscale", QT_TRANSLATE_NOOP("QObject", "Input Grayscale"),
         QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::CompGraphAtomic",
                           "Provides an entry point for an external grayscale image into a graph."),
         "comp_inputgrayscale.svg", inputColour},
        {"compnode_inputcolor", QT_TRANSLATE_NOOP("QObject", "Input Color"),
         QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::CompGraphAtomic",
                           "Provides an entry point for an external color image into a graph."),
         "comp_inputcolor.svg", inputColour},
        {"compnode_inputnumeric", QT_TRANSLATE_NOOP("QObject", "Input Value"),
         QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::CompGraphAtomic",
                           "Provides an entry point for an external raw value into a graph."),
         "comp_inputnumeric.svg", inputColour},
        {"compnode_output", QT_TRANSLATE_NOOP("QObject", "Output"),
         QT_TRANSLATE_NOOP("Zelk::QLMData::Desc::CompGraphAtomic",
                           "Provides an exit point for an image or raw value out of a graph. Images can be exported "
                           "as bitmaps."),
         "comp_output.svg", QColor(132, 130, 153, 255)},
    };
    return kind >= CompGraphAtomic::InputGrayscale && kind <= CompGraphAtomic::Output ? &kinds[kind - 1] : nullptr;
}

QString translateFilters(const std::string& text)
{
    return QCoreApplication::translate("Zelk::QLMData::Desc::Filters", text.c_str());
}

std::shared_ptr<Module::PropertyDesc> property(const std::string& name, unsigned int typeFlags)
{
    return std::make_shared<Module::PropertyDesc>(name, moduleTypesFromDescType(typeFlags));
}

// A uid that does not read as a decimal number gives nullopt, which keeps it apart from a valid
// "uid=0". toUInt also rejects trailing text, so "12a" names no filter.
std::optional<unsigned int> filterIdOfUrl(const QString& url)
{
    bool ok = false;
    const unsigned int id = Core::Url::getQueryValue(url, QStringLiteral("uid")).toUInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return id;
}

} // namespace

CompGraphAtomic::CompGraphAtomic(const QLMData::Desc::Filter& filter)
    : GraphAtomic(urlOfFilter(filter))
    , filterId(static_cast<unsigned int>(filter.typeId))
    , kind(Filter)
{
}

CompGraphAtomic::CompGraphAtomic(const QString& url, Kind kind, unsigned int filterId)
    : GraphAtomic(url),
      filterId(filterId),
      kind(kind)
{
}

// The filter id stays at its default of 0, the same value fromUrl gives to a fixed kind.
CompGraphAtomic::CompGraphAtomic(Kind kind)
    : GraphAtomic(urlOfKind(kind))
    , kind(kind)
{
}

QString CompGraphAtomic::urlOfKind(Kind kind)
{
    const FixedKind* fixed = fixedKind(kind);
    return Core::Url::makeUrl(QString::fromLatin1(scheme()), fixed ? QString::fromLatin1(fixed->path) : QString());
}

QString CompGraphAtomic::urlOfFilter(const QLMData::Desc::Filter& filter)
{
    QString url = Core::Url::makeUrl(QString::fromLatin1(scheme()), QStringLiteral("compnode"));
    Core::Url::setQuery(url, {{QStringLiteral("uid"), QString::number(filter.typeId)}});
    return url;
}

// Filter as a result covers two cases, the path "compnode" and an unknown path; fromUrl tells them
// apart by testing the path itself. The rows are dereferenced without a check because each kind in
// the loop has one.
CompGraphAtomic::Kind CompGraphAtomic::kindFromName(const QString& path)
{
    for (Kind kind : {InputGrayscale, InputColor, InputNumeric, Output})
        if (path == QLatin1String(fixedKind(kind)->path))
            return kind;
    return Filter;
}

QString CompGraphAtomic::getKindDescription(Kind kind)
{
    const FixedKind* fixed = fixedKind(kind);
    return fixed ? QCoreApplication::translate("Zelk::QLMData::Desc::CompGraphAtomic", fixed->description) : QString();
}

std::shared_ptr<QLMData::Desc::Filter> CompGraphAtomic::getFilterDesc(unsigned int filterId)
{
    return DataDescAccessor::instance()->getFilters().getFilter(static_cast<FiltersEnum>(filterId));
}

QSharedPointer<GraphAtomic> CompGraphAtomic::fromUrl(const QString& text)
{
    // Apart from this change to the drive letter the URL is handed on as it came, not rebuilt from
    // kind and id, so further query entries stay in it.
    const QString url = Core::Url::upperCaseDriveLetter(text);
    if (Core::Url::getAlias(url) != QLatin1String(scheme()))
        return {};
    const QString path = Core::Url::getPath(url);
    const Kind kind = kindFromName(path);
    if (path != QLatin1String("compnode") && kind == Filter)
        return {};
    // Filter id 0 is a filter's: a URL without a number names none.
    const std::optional<unsigned int> filterId = kind == Filter ? filterIdOfUrl(url) : 0u;
    if (!filterId)
        return {};
    // The id is not looked up here. One that the library does not know still gives an object, with
    // an empty label, icon name and description, whereas createFilterAtomic returns null for it.
    return QSharedPointer<GraphAtomic>(new CompGraphAtomic(url, kind, *filterId));
}

QSharedPointer<GraphAtomic> CompGraphAtomic::createFilterAtomic(unsigned int filterId)
{
    const auto filter = getFilterDesc(filterId);
    return filter ? QSharedPointer<GraphAtomic>(new CompGraphAtomic(*filter)) : QSharedPointer<GraphAtomic>();
}

QSharedPointer<GraphAtomic> CompGraphAtomic::createInputGrayscale()
{
    return QSharedPointer<GraphAtomic>(new CompGraphAtomic(InputGrayscale));
}

QSharedPointer<GraphAtomic> CompGraphAtomic::createInputColor()
{
    return QSharedPointer<GraphAtomic>(new CompGraphAtomic(InputColor));
}

QSharedPointer<GraphAtomic> CompGraphAtomic::createInputNumeric()
{
    return QSharedPointer<GraphAtomic>(new CompGraphAtomic(InputNumeric));
}

QSharedPointer<GraphAtomic> CompGraphAtomic::createOutput()
{
    return QSharedPointer<GraphAtomic>(new CompGraphAtomic(Output));
}

QList<QSharedPointer<GraphAtomic>> CompGraphAtomic::getFilterAtomics()
{
    // The table is a hash: its filters are listed by type id so that the order is stable.
    std::vector<std::shared_ptr<QLMData::Desc::Filter>> filters;
    // Filters flagged NotInsertable are missing from this list, but createFilterAtomic and fromUrl
    // do not test the flag and still produce them.
    for (const auto& [id, filter] : DataDescAccessor::instance()->getFilterTable().byId)
        if (filter && !(filter->flags & QLMData::Desc::Filter::NotInsertable))
            filters.push_back(filter);
    std::sort(filters.begin(), filters.end(), [](const auto& a, const auto& b) { return a->typeId < b->typeId; });
    QList<QSharedPointer<GraphAtomic>> atomics;
    for (const auto& filter : filters)
        atomics.append(QSharedPointer<GraphAtomic>(new CompGraphAtomic(*filter)));
    return atomics;
}

QList<QSharedPointer<GraphAtomic>> CompGraphAtomic::getAllAtomics()
{
    QList<QSharedPointer<GraphAtomic>> atomics = getFilterAtomics();
    atomics.reserve(atomics.size() + 4);
    atomics.append({createInputColor(), createInputGrayscale(), createInputNumeric(), createOutput()});
    return atomics;
}

QString CompGraphAtomic::getIconFileName() const
{
    if (kind == Filter) {
        // The pass-through icon does not follow the comp_<identifier> pattern, so it is answered
        // before the library is asked.
        if (filterId == passThroughFilter)
            return QStringLiteral("passthrough.svg");
        const auto filter = getFilterDesc(filterId);
        return filter ? QStringLiteral("comp_%1.svg").arg(QString::fromStdString(filter->identifier)) : QString();
    }
    const FixedKind* fixed = fixedKind(kind);
    return fixed ? QString::fromLatin1(fixed->icon) : QString();
}

QString CompGraphAtomic::getLabel() const
{
    if (kind == Filter) {
        const auto filter = getFilterDesc(filterId);
        return filter ? translateFilters(filter->label) : QString();
    }
    const FixedKind* fixed = fixedKind(kind);
    return fixed ? QObject::tr(fixed->label) : QString();
}

QStringList CompGraphAtomic::getList() const
{
    return {};
}

QColor CompGraphAtomic::getColor() const
{
    if (kind == Filter) {
        int red = 0;
        int green = 0;
        int blue = 0;
        int alpha = 0;
        // The colour depends on the id alone. The four parts start at 0, so that they hold defined
        // values whatever the call writes.
        QLMData::Desc::getFilterColor(static_cast<FiltersEnum>(filterId), red, green, blue, alpha);
        return QColor(red, green, blue, alpha);
    }
    const FixedKind* fixed = fixedKind(kind);
    return fixed ? fixed->colour : QColor();
}

QString CompGraphAtomic::getDescription() const
{
    if (kind == Filter) {
        const auto filter = getFilterDesc(filterId);
        return filter ? translateFilters(filter->helpText) : QString();
    }
    return getKindDescription(kind);
}

QString CompGraphAtomic::getKindName() const
{
    return QStringLiteral("compnode");
}

bool CompGraphAtomic::isPassThrough() const
{
    return filterId == passThroughFilter;
}

// Name and texts are filled in the same way for each kind, the connectors by kind. A filter lists
// the connectable parameters of all its sets, not just of the main one; a filter id that the
// library does not know leaves the description without connectors.
std::shared_ptr<Module::PluginDesc> CompGraphAtomic::getPluginDesc() const
{
    auto desc = std::make_shared<Module::PluginDesc>(Module::normalizeScopedName(getUrl().toStdString()), "compnode");
    Module::setDisplayName(desc->annotations.entries, getLabel().toStdString());
    Module::setDescription(desc->annotations.entries, getDescription().toStdString());
    switch (kind) {
    case Filter:
        if (const auto filter = getFilterDesc(filterId)) {
            for (const auto& set : filter->parametersSets())
                for (const auto& parameter : set->parameters()) {
                    if (!parameter->isConnectable)
                        continue;
                    unsigned int types = parameter->type;
                    // With types 0x902 both masks match, and 0x902 & 0x3 leaves 0x2. With 0x100
                    // there is no image bit, so the parameter keeps its value type; cutting it as
                    // well would leave 0.
                    if ((types & floatAlternatives) && (types & imageTypes))
                        types &= imageTypes;
                    // A second parameter of the same name is refused: the first stays.
                    desc->addInput(property(parameter->identifier, types));
                }
            desc->addOutput(property(uniqueFilterOutput(), filter->outputTypes));
        }
        break;
    case InputGrayscale:
        desc->addOutput(property(uniqueFilterOutput(), QLMData::Desc::Type::GRAYSCALE));
        break;
    case InputColor:
        desc->addOutput(property(uniqueFilterOutput(), QLMData::Desc::Type::COLOR));
        break;
    case InputNumeric:
        desc->addOutput(property(uniqueFilterOutput(), 0xFF4));
        break;
    case Output:
        desc->addInput(property("inputNodeOutput", 0xFF7));
        break;
    }
    return desc;
}

// An empty file name stays an empty path, so a caller can test for a missing icon. Without the
// check, the bare folder prefix would be returned.
QString CompGraphAtomic::getIconPath() const
{
    const QString name = getIconFileName();
    return name.isEmpty() ? QString() : QStringLiteral(":/qlmdatacontrol/icons/") + name;
}

} // namespace Zelk::QLMDataControl
