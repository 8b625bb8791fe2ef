#pragma once
// Frame of every format updater: parse into a DOM document, transform, write back when changed.

#include "package/io/BaseUpdater.h"
#include "package/io/UpdaterTextRefusal.h"
#include "package/io/UpdaterRegistrations.h"

#include <QDomDocument>

#include <optional>

namespace Zelk::QLMDataControl {

// Frame of every format updater: parse the package text into a DOM document, let the
// updater transform it, and write it back only when it changed.
//
// updateDocument(): progress 0; parse when no document is handed over (not well-formed, or
// nested deeper than MaxDepth: the XML error under the heading, false); progress 0.2;
// transform (a failed one: its error under the heading, false); when changed, the success
// note (type 1, if the updater has one); progress 1. writeDocument(): the document with one
// space of indentation (a failed write: "Failed to set device content", false). update() is
// the two on one device: the device is written only when the document changed. The package
// reader hands one document along a run of format updaters and writes it once.
class FormatUpdater : public BaseUpdater<Core::Extensions::IDataFormatUpdater>,
                      public Core::Extensions::IDocumentFormatUpdater
{
public:
    // Deeper documents are refused before any walk over them.
    static constexpr int MaxDepth = UpdaterMaxDepth;

    // The version, minimum version and options of the record.
    explicit FormatUpdater(const UpdaterRecord& record);

    uint8_t options() const override { return m_options; }
    // Format updaters apply to ".qlm" packages only.
    bool accepts(const Core::Extensions::IDataImporter* importer) const override;
    bool update(QIODevice* device, const QSharedPointer<Core::Msg>& message, Core::ProgressCB* progress) const override;
    bool updateDocument(QIODevice* device, std::optional<QDomDocument>& document, bool& changed,
                        const QSharedPointer<Core::Msg>& message, Core::ProgressCB* progress) const override;
    bool writeDocument(QIODevice* device, const QDomDocument& document,
                       const QSharedPointer<Core::Msg>& message) const override;

protected:
    // Translation contexts (and disambiguations) of the frame's two error messages.
    struct FrameTexts
    {
        const char* xmlContext = "Xml";
        const char* xmlDisambiguation = nullptr;
        const char* deviceContext = "Dyx::Core";
        const char* deviceDisambiguation = nullptr;
    };
    virtual FrameTexts frameTexts() const { return {}; }

    // Rewrites the document; true when it changed. message may be null. Updaters whose
    // transformation can fail override transformOrFail() instead.
    virtual bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                           Core::ProgressCB* progress) const;

    // What a transformation that can fail did: with an error, nothing is written and the
    // update fails with the error (type 4) under the heading.
    struct Outcome
    {
        bool changed = false;
        QString error;
    };
    // The frame calls this one; by default it is transform(), which cannot fail.
    virtual Outcome transformOrFail(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                                    Core::ProgressCB* progress) const;
    // Added (type 1) when the document changed; none when empty.
    virtual QString successNote() const { return {}; }

private:
    bool parse(QIODevice* device, QDomDocument& document, const QSharedPointer<Core::Msg>& message) const;

    uint8_t m_options;
};

} // namespace Zelk::QLMDataControl
