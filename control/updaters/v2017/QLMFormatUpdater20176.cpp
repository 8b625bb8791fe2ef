/*
 * Replaces the binary "psdExporter" option by readable options whose names begin with "psd/". The
 * decoded value is a nested map; a chain of flatten functions, one per nesting level, descends
 * through layer stack, layers, layer data and images, and collects the values in one shared map
 * keyed by slash-separated paths. That map is then written as options in front of the old one,
 * which is removed last. The old option goes even when its value is absent or unreadable.
 */
#include "control/updaters/v2017/QLMFormatUpdater20176.h"

#include "core/messages/Msg.h"
#include "control/updaters/streams/CheckedStreamReader.h"
#include "control/updaters/streams/GuiStreamValues.h"
#include "control/updaters/packages/PackageDom.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QUrl>

namespace Zelk::QLMDataControl {

namespace {

const char* const format20176Context = "Dyx::Core::QLMFormatUpdater20176";

using Leaves = QMap<QString, QVariant>;

// An empty prefix adds no slash, so a path never starts with one on that account.
QString joined(const QString& prefix, const QString& key)
{
    return prefix.isEmpty() ? key : prefix + QLatin1Char('/') + key;
}

// Tests for the exact stored type. An entry with a structural key but another type is not
// descended into and is kept as a plain leaf instead.
bool isMap(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QVariantMap;
}

// The preview as the data stream writes a pixmap (no display needed: written as an image).
QByteArray pixmapBytes(const QVariant& preview)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(OptionStreamVersion);
    GuiStreamValues::writeImage(out, preview);
    return bytes;
}

// Two source keys can fill the leaf "graphRelativeDataUrl". Map order visits "dataUrl" first, so
// the name derived from it serves as a fallback that a non-empty explicit entry then overwrites.
void flattenImage(const QVariantMap& image, const QString& prefix, Leaves& leaves)
{
    for (auto it = image.cbegin(); it != image.cend(); ++it) {
        const QString& key = it.key();
        if (key == QLatin1String("preview")) {
            leaves.insert(joined(prefix, key), pixmapBytes(*it));
        } else if (key == QLatin1String("dataUrl")) {
            const QString text = it->toUrl().toString();
            const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
            if (!text.isEmpty() && slash >= 0)
                leaves.insert(joined(prefix, QStringLiteral("graphRelativeDataUrl")), text.mid(slash + 1));
        } else if (key == QLatin1String("graphRelativeDataUrl")) {
            // An empty entry is skipped so that it does not wipe out the name derived from
            // "dataUrl".
            if (!it->toString().isEmpty())
                leaves.insert(joined(prefix, key), *it);
        } else {
            leaves.insert(joined(prefix, key), *it);
        }
    }
}

// Image and mask share one layout and differ only in the path: "imgData" continues under "img",
// "maskData" under "mask". The version number of the old format is dropped at this level too.
void flattenLayerData(const QVariantMap& data, const QString& prefix, Leaves& leaves)
{
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        const QString& key = it.key();
        if (key == QLatin1String("imgData") && isMap(*it))
            flattenImage(it->toMap(), joined(prefix, QStringLiteral("img")), leaves);
        else if (key == QLatin1String("maskData") && isMap(*it))
            flattenImage(it->toMap(), joined(prefix, QStringLiteral("mask")), leaves);
        else if (key != QLatin1String("version"))
            leaves.insert(joined(prefix, key), *it);
    }
}

void flattenLayer(const QVariantMap& layer, const QString& prefix, Leaves& leaves)
{
    for (auto it = layer.cbegin(); it != layer.cend(); ++it) {
        if (it.key() == QLatin1String("data") && isMap(*it))
            flattenLayerData(it->toMap(), joined(prefix, QStringLiteral("data")), leaves);
        else
            leaves.insert(joined(prefix, it.key()), *it);
    }
}

// Descends into the composite preview and the layers; remaining entries become leaves below the
// given prefix.
void flattenLayerStack(const QVariantMap& stack, const QString& prefix, Leaves& leaves)
{
    for (auto it = stack.cbegin(); it != stack.cend(); ++it) {
        const QString& key = it.key();
        if (key == QLatin1String("compositePreview") && isMap(*it)) {
            flattenImage(it->toMap(), joined(prefix, key), leaves);
        } else if (key == QLatin1String("version")) {
            continue;
        } else if (key == QLatin1String("layerCount")) {
            // The count moves next to the numbered layers, as "layers/size".
            leaves.insert(joined(prefix, QStringLiteral("layers/size")), *it);
        } else if (key.startsWith(QLatin1String("layer_")) && isMap(*it)) {
            // Layers count from 0 in the old keys and from 1 in the new ones: "layer_2" becomes
            // "layers/3".
            const int index = key.mid(6).toInt(); // 0 when it is no number
            flattenLayer(it->toMap(), joined(prefix, QStringLiteral("layers/%1").arg(index + 1)), leaves);
        } else {
            leaves.insert(joined(prefix, key), *it);
        }
    }
}

// Inserts the options of the leaves before the exporter's option; their number.
int generatePsdOptions(QDomDocument& document, QDomElement& parent, const QDomElement& exporterOption,
                       const QVariantMap& exporter)
{
    int count = 0;
    const Leaves leaves = QLMFormatUpdater20176::flattenPsdExporter(exporter);
    for (auto it = leaves.cbegin(); it != leaves.cend(); ++it) {
        // Byte arrays, such as the preview images, are stored as Base64, other values as their
        // plain text.
        const bool bytes = it->metaType().id() == QMetaType::QByteArray;
        const QString text = bytes ? QString::fromLatin1(it->toByteArray().toBase64()) : it->toString();
        // Skips values that are empty or have no text form, such as a map left as a leaf. An empty
        // byte array still gets an option.
        if (!bytes && text.isEmpty())
            continue;
        QDomElement option = document.createElement(QStringLiteral("option"));
        QDomElement name = document.createElement(QStringLiteral("name"));
        PackageDom::setValueAttribute(name, QLatin1String("psd/") + it.key());
        QDomElement value = document.createElement(QStringLiteral("value"));
        PackageDom::setValueAttribute(value, text);
        option.appendChild(name);
        option.appendChild(value);
        // The exporter's option must still be a child of the parent here, as it marks the place;
        // the new options end up before it in key order.
        parent.insertBefore(option, exporterOption);
        ++count;
    }
    return count;
}

} // namespace

QString QLMFormatUpdater20176::name() const
{
    return QCoreApplication::translate(format20176Context,
                                       "Change format of options stored on graph for the PSD exporter");
}

QString QLMFormatUpdater20176::description() const
{
    return QCoreApplication::translate(
        format20176Context, "Convert 'psdExporter' option from binary format to 'psd' option as human readable format");
}

// Top level of the descent. The key "layerStack" becomes the prefix of everything below it, so a
// layer's entry ends up at a path such as "layerStack/layers/1/data/img/preview".
QMap<QString, QVariant> QLMFormatUpdater20176::flattenPsdExporter(const QVariantMap& exporter)
{
    Leaves leaves;
    for (auto it = exporter.cbegin(); it != exporter.cend(); ++it) {
        const QString& key = it.key();
        if (key == QLatin1String("layerStack") && isMap(*it))
            flattenLayerStack(it->toMap(), key, leaves);
        else if (key == QLatin1String("fileName") && it->metaType().id() == QMetaType::QUrl)
            leaves.insert(key, it->toUrl().toString());
        else if (key != QLatin1String("version"))
            leaves.insert(key, *it);
    }
    return leaves;
}

bool QLMFormatUpdater20176::transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                                      Core::ProgressCB*) const
{
    bool changed = false;
    const QDomElement content = PackageDom(&document).contentElement();
    for (QDomElement& option : PackageDom::findElements(content, QStringLiteral("option"), true)) {
        if (PackageDom::valueAttribute(option.firstChildElement(QStringLiteral("name"))) !=
            QLatin1String("psdExporter"))
            continue;
        // Fetched before the removal below, after which the option has no parent any more.
        QDomElement parent = option.parentNode().toElement();
        const QDomElement value = option.firstChildElement(QStringLiteral("value"));
        if (!value.isNull()) {
            CheckedStreamReader reader(QByteArray::fromBase64(PackageDom::valueAttribute(value).toUtf8()));
            // Has to be set before the first read, because the encoding of variants depends on the
            // stream version.
            reader.setStreamVersion(OptionStreamVersion);
            QVariant exporter;
            if (!reader.readVariant(exporter)) {
                // The graph whose options hold the exporter's option names it.
                noteUnreadableOption(
                    message, format20176Context, QStringLiteral("psdExporter"),
                    PackageDom::valueAttribute(parent.parentNode().firstChildElement(QStringLiteral("identifier"))),
                    reader.error());
            }
            // A value that is not a map, as when the read failed and left the variant empty, is
            // treated as an empty map and generates no options.
            const int count =
                generatePsdOptions(document, parent, option, isMap(exporter) ? exporter.toMap() : QVariantMap());
            if (message && count != 0)
                message->addChild(QStringLiteral("%1 'psd' options have been generated").arg(count), Core::Msg::Notice);
        }
        // Comes after the generation, which needs the old option in place, and also applies to an
        // option without a value element.
        parent.removeChild(option);
        changed = true;
    }
    return changed;
}

} // namespace Zelk::QLMDataControl
