/*
 * Decodes the binary state of the export dialog from graph options and writes its settings as
 * plain text options. The transform finds the options by name, the reader fills a state structure
 * from the Base64 text, and the conversion builds the new options in a fragment that takes the
 * place of the old one. An option whose state cannot be read stays as it is, and the others are
 * still converted.
 */
#include "control/updaters/v2017/QLMFormatUpdater201803.h"

#include "control/updaters/streams/CheckedStreamReader.h"
#include "control/updaters/framework/UpdaterDom.h"

#include <QCoreApplication>

#include <utility>
#include <vector>

namespace Zelk::QLMDataControl {

namespace {

constexpr const char* format201803Context = "Dyx::Core::QLMFormatUpdater201803";
const QString OldOption = QStringLiteral("export/dialogState");
const QString NewPrefix = QStringLiteral("export/fromGraph/");

// The export dialog's file extensions, by the index the state stores.
QString extensionText(qint32 index)
{
    static const char* const Extensions[] = {"psd", "dds", "webp", "hdr", "exr", "jpg", "jxr", "jp2",
                                             "png", "surface", "tif", "tga", "ico", "bmp", "wap"};
    // The index comes from the stored stream, so it is checked before the look-up: 2 gives "webp"
    // and 14 gives "wap", while -1 and 15 give a null string. The order of the table is part of
    // the stored format and must not change.
    if (index < 0 || index >= qint32(std::size(Extensions)))
        return QString();
    return QString::fromLatin1(Extensions[index]);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Holds the decoded settings between reading and writing. The defaults matter for states older
// than layout 2, which set neither autoExport nor outputs.
struct ExportState
{
    QString destination;
    QString pattern;
    qint32 extension = -1;
    bool autoExport = false;
    std::vector<std::pair<QString, bool>> outputs; // identifier, enabled
};

// The state as the export dialog streamed it (Qt 5.13 stream, extra settings from layout
// version 2 on); false when it is truncated or damaged.
bool readExportState(const QString& base64, ExportState& state)
{
    // On failure the state may be partly filled, so the caller must drop it, as convertOption
    // does.
    CheckedStreamReader reader(QByteArray::fromBase64(base64.toLocal8Bit()));
    reader.setStreamVersion(OptionStreamVersion);
    qint32 layout = 0;
    // The stream has no field names, so the reads must follow the written order: layout,
    // destination, pattern, extension index.
    if (!reader.readInt32(layout) || !reader.readString(state.destination) || !reader.readString(state.pattern)
        || !reader.readInt32(state.extension))
        return false;
    // Older layouts end here. Reading on would fail on the absent map and reject a complete state.
    if (layout < 2)
        return true;
    QVariantMap extra;
    if (!reader.readVariantMap(extra))
        return false;
    if (const auto found = extra.constFind(QStringLiteral("autoExport")); found != extra.constEnd())
        state.autoExport = found->toBool();
    const QVariant outputs = extra.value(QStringLiteral("outputs"));
    if (outputs.typeId() == QMetaType::QVariantList) {
        for (const QVariant& output : outputs.toList()) {
            // An entry that is no map is skipped without rejecting the rest of the list.
            if (output.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap map = output.toMap();
            state.outputs.emplace_back(map.value(QStringLiteral("identifier")).toString(),
                                       map.value(QStringLiteral("isEnabled")).toBool());
        }
    }
    return true;
}

void appendOption(QDomDocumentFragment& fragment, const QString& name, const QString& value)
{
    // The fragment's own document creates the elements, so the fragment is all a caller has to
    // pass.
    QDomDocument document = fragment.ownerDocument();
    QDomElement option = document.createElement(QStringLiteral("option"));
    option.appendChild(UpdaterDom::leaf(document, QStringLiteral("name"), name));
    option.appendChild(UpdaterDom::leaf(document, QStringLiteral("value"), value));
    fragment.appendChild(option);
}

// Replaces the option by one option per setting, in its place; false when its state cannot
// be read (the option stays).
bool convertOption(QDomDocument& document, QDomElement option)
{
    ExportState state;
    QDomNode parent = option.parentNode();
    // Tested before anything is built, so a failure leaves the document untouched.
    if (parent.isNull() || !readExportState(UpdaterDom::childValue(option, QStringLiteral("value")), state))
        return false;
    QDomDocumentFragment fragment = document.createDocumentFragment();
    appendOption(fragment, NewPrefix + QLatin1String("autoExport"), boolText(state.autoExport));
    appendOption(fragment, NewPrefix + QLatin1String("destination"), state.destination);
    appendOption(fragment, NewPrefix + QLatin1String("extension"), extensionText(state.extension));
    // Each output gets its own option: an enabled output with the identifier "diffuse" becomes
    // "export/fromGraph/outputs/diffuse" with the value "true".
    for (const auto& [identifier, enabled] : state.outputs)
        appendOption(fragment, NewPrefix + QLatin1String("outputs/") + identifier, boolText(enabled));
    appendOption(fragment, NewPrefix + QLatin1String("pattern"), state.pattern);
    // Replacing a node by a fragment inserts the fragment's children, not the fragment itself, so
    // the new options stand where the old one stood, in the order appended.
    parent.replaceChild(fragment, option);
    return true;
}

} // namespace

QString QLMFormatUpdater201803::name() const
{
    return QCoreApplication::translate(format201803Context, "Change the format of export options stored on graphs");
}

QString QLMFormatUpdater201803::description() const
{
    return QCoreApplication::translate(format201803Context,
                                       "The export options are now stored in a human-readable format.");
}

QString QLMFormatUpdater201803::successNote() const
{
    return QStringLiteral("The export options have been changed successfully");
}

bool QLMFormatUpdater201803::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&,
                                       Core::ProgressCB*) const
{
    bool changed = false;
    // True as soon as one option was converted; a failed conversion adds nothing to the flag.
    for (const QDomElement& graph : UpdaterDom::elementsNamed(document, QStringLiteral("graph")))
        for (const QDomElement& options : UpdaterDom::elementsNamed(graph, QStringLiteral("options")))
            for (const QDomElement& option : UpdaterDom::elementsNamed(options, QStringLiteral("option")))
                if (UpdaterDom::childValue(option, QStringLiteral("name")) == OldOption)
                    changed |= convertOption(document, option);
    return changed;
}

} // namespace Zelk::QLMDataControl
