/*
 * Turns the binary "scene" option of each resource into many text options and prefixes the baking
 * options. A decoded scene map passes through two stages: first its values become texts under
 * their old keys, then entries are renamed, reformatted or dropped by patterns in those keys. The
 * second stage looks up sibling entries in the complete result of the first, so the stages cannot
 * be merged into one loop. The transform step inserts the new options before the old one and
 * removes the old ones after its walk over the options.
 */
#include "control/updaters/v2017/QLMFormatUpdater20175.h"

#include "core/messages/Msg.h"
#include "control/updaters/streams/CheckedStreamReader.h"
#include "control/updaters/framework/UpdaterDom.h"
#include "control/updaters/packages/PackageDom.h"

#include <QCoreApplication>

#include <tuple>

namespace Zelk::QLMDataControl {

namespace {

const char* const format20175Context = "Dyx::Core::QLMFormatUpdater20175";

using Texts = QMap<QString, QString>;

// Keeps one text per item, empty for an item that has no text form, so the number of items stays
// right for the count in the formatted result.
QStringList itemTexts(const QVariantList& items)
{
    QStringList texts;
    for (const QVariant& item : items)
        texts << item.toString();
    return texts;
}

// Follows the rule by which QVariant turns a string into a flag: empty, "0" and "false" in any
// letter case are false, all else is true, even "no".
bool isTrueText(const QString& text)
{
    return !text.isEmpty() && text != QLatin1String("0") &&
           text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

// The text of a post-effect parameter stored as a map of "type" and "value".
QString postEffectText(const QVariantMap& parameter)
{
    // Both parts are needed; with one missing the parameter ends up with an empty text.
    if (!parameter.contains(QStringLiteral("type")) || !parameter.contains(QStringLiteral("value")))
        return {};
    const QVariant value = parameter.value(QStringLiteral("value"));
    switch (parameter.value(QStringLiteral("type")).toUInt()) {
    case 0:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case 1:
    case 2:
    case 3:
        return value.toString();
    // Types 4 and 5 hold lists and differ only in the word: the items 1 and 2 give "int2(1,2)" for
    // type 4 and "float2(1,2)" for type 5.
    case 4:
        return QLMFormatUpdater20175::formatValueList(itemTexts(value.toList()), QStringLiteral("int"), true);
    case 5:
        return QLMFormatUpdater20175::formatValueList(itemTexts(value.toList()), QStringLiteral("float"), true);
    default:
        return {};
    }
}

// The text of a material parameter stored as a list of numbers or one flag.
QString materialParameterText(const QVariantList& items)
{
    if (items.isEmpty())
        return {};
    QString word;
    // The type of the first item decides for the whole list; the others are not checked.
    switch (items.first().metaType().id()) {
    case QMetaType::Bool:
        // A flag is accepted only as a single item; a list of several flags yields an empty text.
        return items.size() == 1 ? (items.first().toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                 : QString();
    case QMetaType::Int:
        word = QStringLiteral("int");
        break;
    case QMetaType::UInt:
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        word = QStringLiteral("float");
        break;
    default:
        return {};
    }
    const QStringList texts = itemTexts(items);
    // Long lists are grouped in threes. The first size that passes is 18, giving "list(" with six
    // triples such as "float3(0,0,1)"; 15 or 16 numbers stay a flat list through
    // formatValueList().
    if (texts.size() >= 17 && texts.size() % 3 == 0) {
        QStringList triples;
        for (int i = 0; i < texts.size(); i += 3)
            triples << word + QStringLiteral("3(%1,%2,%3)").arg(texts[i], texts[i + 1], texts[i + 2]);
        return QStringLiteral("list(") + triples.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return QLMFormatUpdater20175::formatValueList(texts, word, true);
}

// First stage: keys stay as they are and no entry is dropped, since the second stage finds names,
// values and flags by their original indexed keys.
Texts sceneValuesToText(const QVariantMap& scene)
{
    Texts texts;
    for (auto it = scene.cbegin(); it != scene.cend(); ++it) {
        const QString& key = it.key();
        QString text = it->toString();
        // Values with a plain text form are taken as they are. Only a "/value" entry without one
        // is examined further, and the key tells which of the two structured forms applies.
        if (text.isEmpty() && key.endsWith(QLatin1String("/value"))) {
            const int type = it->metaType().id();
            if (type == QMetaType::QVariantMap && key.contains(QLatin1String("/post_effect/parameters/")))
                text = postEffectText(it->toMap());
            else if (type == QMetaType::QVariantList && key.contains(QLatin1String("/material/parameters/")))
                text = materialParameterText(it->toList());
        }
        texts.insert(key, text);
    }
    return texts;
}

// The entry of an indexed family renamed by its item: "<family>/<text>", holding the text
// of the sibling entry at the same index.
QPair<QString, QString> lookupIndexedEntry(const Texts& input, const QString& key, const QString& text,
                                           const QString& sibling)
{
    // With key "a/parameters/3/name", text "gloss" and sibling "value", the parent is
    // "a/parameters/3" and the grandparent "a/parameters". The result is "a/parameters/gloss" with
    // the text of "a/parameters/3/value", or an empty text when that entry is absent.
    const QString parent = key.left(key.lastIndexOf(QLatin1Char('/')));
    const QString grandparent = parent.left(parent.lastIndexOf(QLatin1Char('/')));
    return {grandparent + QLatin1Char('/') + text, input.value(parent + QLatin1Char('/') + sibling)};
}

bool endsWithAny(const QString& key, std::initializer_list<const char*> endings)
{
    for (const char* ending : endings)
        if (key.endsWith(QLatin1String(ending)))
            return true;
    return false;
}

// Second stage: an entry is copied, rewritten or skipped with continue. Sibling lookups read the
// input, never the output, so a sibling can be dropped before or after the entry that uses it.
Texts simplifySceneEntries(const Texts& input)
{
    Texts output;
    for (auto it = input.cbegin(); it != input.cend(); ++it) {
        QString key = it.key();
        QString text = *it;
        if (key.startsWith(QLatin1String("database/scene/entities")) && key.contains(QLatin1String("/components/"))) {
            // Vectors arrive as texts joined by semicolons, and the number of parts selects the
            // form: "0;1;0" becomes "float3(0,1,0)", a resolution "800;600" becomes
            // "int2(800,600)". Texts that match no case keep their form.
            const QStringList parts = text.split(QLatin1Char(';'));
            if (parts.size() == 2 && key.endsWith(QLatin1String("components/camera/resolution")))
                text = QLMFormatUpdater20175::formatValueList(parts, QStringLiteral("int"), true);
            else if (parts.size() == 3)
                text = QLMFormatUpdater20175::formatValueList(parts, QStringLiteral("float"), true);
            else if (parts.size() == 4 &&
                     endsWithAny(key, {"/components/lighting/color", "/components/camera/clear_color",
                                       "/components/display/ground/reflectivity"}))
                text = QLMFormatUpdater20175::formatValueList(parts, QStringLiteral("ColorRGBA"), false);
            else if (parts.size() == 16 && key.endsWith(QLatin1String("components/location/local_transform")))
                text = QStringLiteral("list(") + parts.join(QLatin1Char(',')) + QLatin1Char(')');
        } else if (key.contains(QLatin1String("/scene_textures/"))) {
            if (key.endsWith(QLatin1String("/usage_name"))) {
                // Textures with another usage are dropped entirely, because their name and enabled
                // entries are skipped further down as well.
                if (text != QLatin1String("environment") && text != QLatin1String("panorama"))
                    continue;
                const auto [newKey, name] = lookupIndexedEntry(input, key, text, QStringLiteral("texture_name"));
                if (name.isEmpty())
                    continue;
                // Cuts "usage_name" off the end but keeps the slash before it, so the result is
                // the sibling key at the same index.
                const QString enabledKey =
                    key.left(key.size() - int(qstrlen("usage_name"))) + QLatin1String("is_enabled");
                // Flag and name are packed into one text: an enabled environment texture "sky" is
                // stored under ".../scene_textures/environment" as "1|sky".
                text = (isTrueText(input.value(enabledKey)) ? QLatin1String("1|") : QLatin1String("0|")) + name;
                key = newKey;
            } else if (endsWithAny(key, {"/is_enabled", "/texture_name", "/scene_textures/size"})) {
                // These have been folded into the usage entry above, or belong to a texture that
                // is not kept.
                continue;
            }
        } else if (key.contains(QLatin1String("/sampler_assignation_table/"))) {
            if (key.endsWith(QLatin1String("/sampler_usage_name")))
                std::tie(key, text) = lookupIndexedEntry(input, key, text, QStringLiteral("texture_name"));
            else if (endsWithAny(key, {"/texture_name", "/sampler_assignation_table/size"}))
                continue;
        }
        // Not chained to the branches above: an entry they kept comes through here with its
        // possibly new key and text. The same holds for the metadata test that follows.
        if (key.contains(QLatin1String("/parameters/")) && (key.contains(QLatin1String("/material/parameters/")) ||
                                                            key.contains(QLatin1String("/post_effect/parameters/")) ||
                                                            key.contains(QLatin1String("/iray/scene/parameters/")))) {
            // An indexed item becomes one entry keyed by its name or id. Its value is fetched
            // here, which is why the "/value" entry itself can be dropped below.
            if (endsWithAny(key, {"/name", "/id"}))
                std::tie(key, text) = lookupIndexedEntry(input, key, text, QStringLiteral("value"));
            else if (endsWithAny(key, {"/value", "/parameters/size"}))
                continue;
        }
        if (key.contains(QLatin1String("/metadata/"))) {
            if (key.endsWith(QLatin1String("/key")))
                std::tie(key, text) = lookupIndexedEntry(input, key, text, QStringLiteral("value"));
            else if (endsWithAny(key, {"/value", "/value_type", "/metadata/size"}))
                continue;
        }
        // Items that share a name end up under one key, and the last one visited wins. Keys are
        // visited in text order, so index 2 comes after index 10 and replaces it.
        output.insert(key, text);
    }
    return output;
}

// Returns the number of options created. An entry with an empty text still gets its option.
int generateSceneOptions(QDomDocument& document, QDomElement& options, const QDomElement& sceneOption,
                         const QVariantMap& scene)
{
    const Texts entries = QLMFormatUpdater20175::sceneEntries(scene);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        QDomElement option = document.createElement(QStringLiteral("option"));
        option.appendChild(
            UpdaterDom::leaf(document, QStringLiteral("name"),
                             QLatin1String("scene/") + QString(it.key()).replace(QLatin1Char(':'), QLatin1Char('_'))));
        option.appendChild(UpdaterDom::leaf(document, QStringLiteral("value"), *it));
        // Inserting before the old option keeps the key order and places the new options behind
        // the caller's walk, which therefore does not visit them.
        options.insertBefore(option, sceneOption);
    }
    return int(entries.size());
}

} // namespace

QString QLMFormatUpdater20175::name() const
{
    return QCoreApplication::translate(format20175Context,
                                       "Change format of options stored on scene resources for baking and 3DView");
}

QString QLMFormatUpdater20175::description() const
{
    return QCoreApplication::translate(format20175Context,
                                       "Convert 'scene' option from binary format to human readable format "
                                       "and prefix all baking options by 'baking/'");
}

// The item count alone selects the form: "1","2","3" with "float" give "float3(1,2,3)", five items
// give "list(...)" without the word, and no items give an empty text. With withCount false the
// number is left out, as in "ColorRGBA(1,0,0,1)".
QString QLMFormatUpdater20175::formatValueList(const QStringList& items, const QString& typeWord, bool withCount)
{
    const qsizetype count = items.size();
    QString prefix;
    if (count >= 5)
        prefix = QStringLiteral("list");
    else if (count >= 2)
        prefix = typeWord + (withCount ? QString::number(count) : QString());
    const QString joined = items.join(QLatin1Char(','));
    return prefix.isEmpty() ? joined : prefix + QLatin1Char('(') + joined + QLatin1Char(')');
}

QMap<QString, QString> QLMFormatUpdater20175::sceneEntries(const QVariantMap& scene)
{
    return simplifySceneEntries(sceneValuesToText(scene));
}

// Handles each resource separately and returns true once an option was removed or renamed.
bool QLMFormatUpdater20175::transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                                      Core::ProgressCB*) const
{
    bool changed = false;
    const QDomElement content = PackageDom(&document).contentElement();
    for (const QDomElement& resource : PackageDom::findElements(content, QStringLiteral("resource"), true)) {
        QDomElement options = resource.firstChildElement(QStringLiteral("options"));
        if (options.isNull())
            continue;
        int generated = 0;
        int prefixed = 0;
        QList<QDomElement> sceneOptions;
        for (QDomElement option = options.firstChildElement(QStringLiteral("option")); !option.isNull();
             option = option.nextSiblingElement(QStringLiteral("option"))) {
            QDomElement name = option.firstChildElement(QStringLiteral("name"));
            if (name.isNull())
                continue;
            const QString text = PackageDom::valueAttribute(name);
            if (text == QLatin1String("scene")) {
                const QDomElement value = option.firstChildElement(QStringLiteral("value"));
                if (!value.isNull()) {
                    QList<CheckedStreamReader::MapEntry> entries;
                    QString error;
                    // A failed read is noted but does not stop the conversion: whatever the entry
                    // list then holds is converted, and the option is still replaced.
                    if (!readOptionVariantMap(PackageDom::valueAttribute(value), entries, error))
                        noteUnreadableOption(
                            message, format20175Context, text,
                            PackageDom::valueAttribute(resource.firstChildElement(QStringLiteral("identifier"))),
                            error);
                    QVariantMap scene;
                    for (const CheckedStreamReader::MapEntry& entry : entries)
                        scene.insert(entry.key, entry.value);
                    generated = generateSceneOptions(document, options, option, scene);
                }
                // Only collected here. Removing the option at once would cut its link to the next
                // sibling and end the walk early.
                sceneOptions << option;
                changed = true;
            } else if (text.startsWith(QLatin1String("bakingresource"))) {
                // The new name no longer begins with "bakingresource", so another run does not add
                // the prefix twice.
                PackageDom::setValueAttribute(name, QLatin1String("baking/") + text);
                ++prefixed;
                changed = true;
            }
        }
        for (QDomElement& option : sceneOptions)
            options.removeChild(option);
        if (message && generated != 0)
            message->addChild(QStringLiteral("%1 'scene' options have been generated").arg(generated),
                              Core::Msg::Notice);
        if (message && prefixed != 0)
            message->addChild(QStringLiteral("%1 'baking' options have been converted.").arg(prefixed),
                              Core::Msg::Notice);
    }
    return changed;
}

} // namespace Zelk::QLMDataControl
