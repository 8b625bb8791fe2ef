/*
 * Feeds the FormatUpdater frame with texts translated on each request from a table of source
 * strings, and adds a variant that skips the frame's parsing and writing altogether.
 */
#include "control/updaters/framework/TranslatedFormatUpdater.h"

#include "core/progress/ProgressCB.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

// Only a reference to texts is kept, so the table must outlive the updater; a temporary would
// dangle.
TranslatedFormatUpdater::TranslatedFormatUpdater(const UpdaterRecord& record, const FormatUpdaterTexts& texts)
    : FormatUpdater(record)
    , m_texts(texts)
{
}

QString TranslatedFormatUpdater::name() const
{
    return QCoreApplication::translate(m_texts.context, m_texts.name, m_texts.disambiguation);
}

QString TranslatedFormatUpdater::description() const
{
    return QCoreApplication::translate(m_texts.context, m_texts.description, m_texts.disambiguation);
}

FormatUpdater::FrameTexts TranslatedFormatUpdater::frameTexts() const
{
    return {m_texts.context, m_texts.xmlDisambiguation, m_texts.context, m_texts.deviceDisambiguation};
}

QString TranslatedFormatUpdater::successNote() const
{
    return m_texts.successNote ? QCoreApplication::translate(m_texts.context, m_texts.successNote) : QString();
}

// Both entry points are overridden because the inherited update() would parse the device, and a
// malformed text would then fail a mere version step.
bool VersionStepFormatUpdater::update(QIODevice*, const QSharedPointer<Core::Msg>&, Core::ProgressCB* progress) const
{
    if (progress)
        progress->setProgress(1.0f);
    return true;
}

bool VersionStepFormatUpdater::updateDocument(QIODevice*, std::optional<QDomDocument>&, bool& changed,
                                              const QSharedPointer<Core::Msg>&, Core::ProgressCB* progress) const
{
    changed = false;
    if (progress)
        progress->setProgress(1.0f);
    return true;
}

} // namespace Zelk::QLMDataControl
