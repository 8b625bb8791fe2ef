#pragma once

// The interfaces of the extensions that package reading finds in the component registry:
// importers, version readers, format and package updaters, feature updaters.

#include "core/versions/Version.h"
#include "data/container/FilePathAttributes.h"

#include <QSharedPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

class QDomDocument;
class QIODevice;

namespace Zelk::Core {
class Msg;
class ProgressCB;
} // namespace Zelk::Core

namespace Zelk::Data {
class BaseObject;
class ContainerListBase;
} // namespace Zelk::Data

namespace Zelk::QLMData::Content {
struct Option;
struct Package;
} // namespace Zelk::QLMData::Content

namespace Zelk::Core::Extensions {

class IDataImporter
{
public:
    virtual ~IDataImporter() = default;
    virtual bool isCompatible(const Version& readerVersion) const = 0;
    virtual bool canImport(const QUrl& url) const = 0;
    // A new device, not yet open, owned by the caller; null when the URL cannot be reached.
    virtual QIODevice* createDevice(const QUrl& url) const = 0;
    virtual Version getVersion() const = 0;
};

class IDataVersionReader
{
public:
    virtual ~IDataVersionReader() = default;
    virtual bool accepts(const IDataImporter* importer) const = 0;
    virtual Version getVersion() const = 0;
    // May leave the device anywhere; the caller rewinds it.
    virtual bool readVersion(QIODevice* device, Version& version) const = 0;
};

// Reads the version the file was written in.
class IDataFormatVersionReader : public IDataVersionReader
{
};

// Reads the version of the last migration applied to the file.
class IUpdaterVersionReader : public IDataVersionReader
{
};

class IUpdater
{
public:
    enum Option : uint8_t {
        // Not offered to the confirmation callback.
        Automatic = 1,
        // No message node, and no visible change.
        Silent = 2,
    };

    virtual ~IUpdater() = default;
    // The format version after this updater ran, or 0.0.0.0 when it leaves it.
    virtual Version formatVersion() const = 0;
    virtual Version version() const = 0;
    // The lowest file version it can start from; 0.0.0.0 means any.
    virtual Version minimumVersion() const = 0;
    virtual QString name() const = 0;
    virtual QString description() const = 0;
    virtual uint8_t options() const { return 0; }
};

// Rewrites a package text before it is imported.
class IDataFormatUpdater : public IUpdater
{
public:
    virtual bool accepts(const IDataImporter* importer) const = 0;
    // Reads the text from position 0 and leaves the whole new text in the device, open in
    // the mode it had.
    virtual bool update(QIODevice* device, const QSharedPointer<Msg>& message, ProgressCB* progress) const = 0;
};

// A format updater that rewrites the parsed text. The reader hands the document of one such
// updater to the next and writes the text only before an updater of another kind and after
// the last one: a chain parses and writes a package once, not once per updater.
class IDocumentFormatUpdater
{
public:
    virtual ~IDocumentFormatUpdater() = default;
    // Rewrites the document, parsed from the device (from position 0) when it is empty; sets
    // changed when the document changed. False with the reasons under message (the document
    // is left empty when it could not be parsed).
    virtual bool updateDocument(QIODevice* device, std::optional<QDomDocument>& document, bool& changed,
                                const QSharedPointer<Msg>& message, ProgressCB* progress) const = 0;
    // Writes the document as the whole text of the device; false with the reason under message.
    virtual bool writeDocument(QIODevice* device, const QDomDocument& document,
                               const QSharedPointer<Msg>& message) const = 0;
};

} // namespace Zelk::Core::Extensions

namespace Zelk::QLMDataControl {

// What the package reader learns of a new object while an importer makes it, sparing it walks
// over millions of objects afterwards.
struct ImportFindings
{
    // Every file-path attribute of the new object (those collectFilePathAttributes finds).
    Data::FilePathAttributes filePaths;
    // The caller's: to be called with each list item of the new object as it is made, before
    // it joins its list.
    std::function<void(const Data::ContainerListBase& list, Data::BaseObject& item)> itemMade;
    // Set by an importer that called itemMade with every list item it made.
    bool everyItemSeen = false;
    // Set by an importer that made nothing when its one line names the file and what is wrong
    // in it: the reader adds no line of its own.
    bool refusalNamed = false;
};

class IQuelmDataImporter : public Core::Extensions::IDataImporter
{
public:
    // A new object owned by the caller, or null after adding the reasons under message.
    virtual Data::BaseObject* importData(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                                         Core::ProgressCB* progress) const = 0;
    // The same, filling findings (the file paths in any order). This one walks the new object
    // and sees no item; an importer that reads into the object itself learns both as it reads.
    virtual Data::BaseObject* importWithFindings(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                                                 Core::ProgressCB* progress, ImportFindings& findings) const
    {
        Data::BaseObject* object = importData(device, message, progress);
        if (object)
            Data::collectFilePathAttributes(object, findings.filePaths);
        return object;
    }
};

// Migrates an imported package; called in both passes, acting in one.
class IPackageUpdater : public Core::Extensions::IUpdater
{
public:
    enum Stage { BeforeUrlConversion = 0, AfterUrlConversion = 1 };

    virtual bool update(Stage stage, QLMData::Content::Package* package, const QString& url,
                        const QSharedPointer<Core::Msg>& message, Core::ProgressCB* progress) const = 0;
};

// Judges one declared feature of a package.
class IFeatureUpdater
{
public:
    enum Answer : int { NotMine = 0, Unsupported = 1, Supported = 2, NeedsUpdate = 3 };

    virtual ~IFeatureUpdater() = default;
    virtual QString name() const = 0;
    virtual int checkFeature(const QLMData::Content::Option& feature) const = 0;
    virtual bool update(QLMData::Content::Package* package, const QSharedPointer<Core::Msg>& message,
                        Core::ProgressCB* progress) = 0;
    // Not called by package reading.
    virtual void reset() = 0;
};

} // namespace Zelk::QLMDataControl
