/*
 * Runs a format update in fixed steps and leaves the actual change to a subclass's transform() or
 * transformOrFail(). update() holds the document in a local optional and takes it through
 * updateDocument() and, when something changed, writeDocument(). A caller that keeps the optional
 * itself can call those two directly and parse once for several updaters. Failures return false
 * and, when a message was given, add an error child to it.
 */
#include "control/updaters/framework/FormatUpdater.h"

#include "core/messages/Msg.h"
#include "core/progress/ProgressCB.h"
#include "package/io/UpdaterTextRefusal.h"
#include "package/io/importers/QLMImporter.h"
#include "control/updaters/framework/UpdaterTools.h"

#include <QCoreApplication>

#include <tuple>

namespace Zelk::QLMDataControl {

namespace {

void report(Core::ProgressCB* progress, float fraction)
{
    if (progress)
        progress->setProgress(fraction);
}

} // namespace

FormatUpdater::FormatUpdater(const UpdaterRecord& record)
    : BaseUpdater(record.version(), record.minimumVersion, record.setsFormatVersion ? SetsFormatVersion : 0)
    , m_options(record.options)
{
}

bool FormatUpdater::accepts(const Core::Extensions::IDataImporter* importer) const
{
    return dynamic_cast<const QLMImporter*>(importer) != nullptr;
}

bool FormatUpdater::parse(QIODevice* device, QDomDocument& document, const QSharedPointer<Core::Msg>& message) const
{
    const QByteArray text = device->readAll();
    QString error;
    int line = -1;
    int column = -1;
    bool parsed = false;
    // The depth check works on the raw text, so a refused text never reaches setContent. Its
    // reason and position go into the variables a parser error would fill, and both cases share
    // the message below. The false passed to setContent turns namespace processing off, so a
    // prefix stays part of the tag name.
    if (const std::optional<TextRefusal> refusal = updaterTextRefusal(text, MaxDepth))
        std::tie(error, line, column) = std::tie(refusal->reason, refusal->line, refusal->column);
    else
        parsed = document.setContent(text, false, &error, &line, &column);
    if (!parsed && message) {
        const FrameTexts texts = frameTexts();
        message->addChild(QCoreApplication::translate(texts.xmlContext, "Xml error (line=%1, column=%2):\n%3",
                                                      texts.xmlDisambiguation)
                              .arg(line)
                              .arg(column)
                              .arg(error),
                          Core::Msg::Error);
    }
    return parsed;
}

bool FormatUpdater::transform(QDomDocument&, const QSharedPointer<Core::Msg>&, Core::ProgressCB*) const
{
    return false;
}

FormatUpdater::Outcome FormatUpdater::transformOrFail(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                                                      Core::ProgressCB* progress) const
{
    return {transform(document, message, progress), {}};
}

bool FormatUpdater::updateDocument(QIODevice* device, std::optional<QDomDocument>& document, bool& changed,
                                   const QSharedPointer<Core::Msg>& message, Core::ProgressCB* progress) const
{
    report(progress, 0.0f);
    if (!document) {
        document.emplace();
        if (!parse(device, *document, message)) {
            // An empty optional means "not parsed yet"; without the reset, a later call would take
            // the failed document for a usable one.
            document.reset();
            return false;
        }
    }
    report(progress, 0.2f);
    const Outcome outcome = transformOrFail(*document, message, progress);
    if (!outcome.error.isEmpty()) {
        if (message)
            message->addChild(outcome.error, Core::Msg::Error);
        return false;
    }
    // This tells about the present updater only. A caller running several must combine the values
    // itself, as a later false overwrites an earlier true.
    changed = outcome.changed;
    if (changed) {
        const QString note = successNote();
        if (message && !note.isEmpty())
            message->addChild(note, Core::Msg::Notice);
    }
    report(progress, 1.0f);
    return true;
}

bool FormatUpdater::writeDocument(QIODevice* device, const QDomDocument& document,
                                  const QSharedPointer<Core::Msg>& message) const
{
    if (UpdaterTools::replaceDeviceContent(device, document.toByteArray(1)))
        return true;
    if (message) {
        const FrameTexts texts = frameTexts();
        message->addChild(QCoreApplication::translate(texts.deviceContext, "Failed to set device content",
                                                      texts.deviceDisambiguation),
                          Core::Msg::Error);
    }
    return false;
}

bool FormatUpdater::update(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                           Core::ProgressCB* progress) const
{
    std::optional<QDomDocument> document;
    bool changed = false;
    // The order matters: *document is read only after updateDocument() has succeeded, and an
    // unchanged document leaves the device's bytes as they were.
    return updateDocument(device, document, changed, message, progress) &&
           (!changed || writeDocument(device, *document, message));
}

} // namespace Zelk::QLMDataControl
