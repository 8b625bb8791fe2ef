#pragma once
// The format updater frames whose texts come from one table, and those that only raise the version.

#include "control/updaters/framework/FormatUpdater.h"

namespace Zelk::QLMDataControl {

// Source texts of a format updater translated in the context of its class name. The name
// and the description carry their own disambiguation; the success note and the frame's
// two error messages carry the ones given here (none by default).
struct FormatUpdaterTexts
{
    const char* context;
    const char* disambiguation; // of name and description; may be null
    const char* name;
    const char* description;
    const char* successNote; // null: none
    const char* xmlDisambiguation = nullptr;
    const char* deviceDisambiguation = nullptr;
};

// A format updater whose texts come from one table. A subclass holds its table as its static
// member texts, from which the updater table builds it (Updaters.cpp).
class TranslatedFormatUpdater : public FormatUpdater
{
public:
    TranslatedFormatUpdater(const UpdaterRecord& record, const FormatUpdaterTexts& texts);

    QString name() const override;
    QString description() const override;

protected:
    FrameTexts frameTexts() const override;
    QString successNote() const override;
    const char* context() const { return m_texts.context; }

private:
    const FormatUpdaterTexts& m_texts;
};

// An updater that only raises the package's format version: it reports progress 1 and
// succeeds without reading or writing the device, whatever the text holds.
class VersionStepFormatUpdater : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;

    bool update(QIODevice* device, const QSharedPointer<Core::Msg>& message, Core::ProgressCB* progress) const override;
    // In a chain too: the document is neither parsed nor changed.
    bool updateDocument(QIODevice* device, std::optional<QDomDocument>& document, bool& changed,
                        const QSharedPointer<Core::Msg>& message, Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
