#pragma once
// The list of open packages, owner of the data root: registration, loading and package URL services.

#include "data/listener/Listener.h"
#include "package/content/components/PackageUrlServices.h"
#include "control/qlm/packages/PackageDependencyRef.h"
#include "package/io/PackageReader.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QWeakPointer>

#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace Zelk::Core {
class ICommandManager;
class IXmlValueConverter;
class Msg;
} // namespace Zelk::Core
namespace Zelk::Data {
class DataModifierAsync;
class ModificationContext;
} // namespace Zelk::Data
namespace Zelk::QLMData::Content {
struct Dependency;
struct Package;
struct PackagesList;
} // namespace Zelk::QLMData::Content

namespace Zelk::QLMDataControl {

class PackageEntry;
class PackageEntryTable;

// The list of open packages. It owns the root of all data: an object is in the data tree
// exactly when it lies under its PackagesList. Each open package has one entry (id, file).
// Registration and removal run as commands and data modifications when the command
// manager and the data modifier exist, so an undo history can take them back.
class PackagesListManager : public QObject, public PackageUrlServices
{
    Q_OBJECT

public:
    using PackageBox = Data::DataPointerBox<QLMData::Content::Package>;
    using PackageBoxes = QList<PackageBox>;
    using Converters = PackageReader::Converters;
    using UpdateConfirmation = PackageReader::ConfirmUpdates;

    PackagesListManager();
    // Unregisters the open packages and destroys the data tree, unless it was left to the
    // process end.
    ~PackagesListManager() override;

    boost::signals2::signal<void(const PackageBox&, const QString&)> packageUrlChangedSignal;

    // The list of open packages.
    bool unregisterData(const PackageBoxes& packages);
    QLMData::Content::PackagesList* getPackagesList() const;
    const Data::DataPointerBox<QLMData::Content::PackagesList>& getRootBox() const { return rootBox; }
    PackageEntryTable& getEntryTable() const;
    PackageBoxes getPackages() const;
    PackageBox getPackageAt(int index) const;
    QString getPackageUrl(const PackageBox& package) const;
    // The id the package is open under; none for a package that is not open.
    std::optional<int> getPackageId(const PackageBox& package) const;
    PackageBox getPackageById(int id) const;
    PackageBox getPackageByUrl(const QString& filePath) const;
    bool setPackageUrl(const QString& filePath, const PackageBox& package);
    // For a process about to end: the data tree with everything attached to it (controllers,
    // behaviours, listeners) is never destroyed, so that the system takes its memory back at
    // once instead of the tree being taken down object by object. The tree stays whole and
    // usable until then; nothing is unregistered.
    void leaveDataTreeToProcessEnd() { dataTreeLeftToProcessEnd = true; }
    // A new, unregistered package that the caller owns.
    static PackageBox newPackage(const QString& identifier);

    // Loading. The package read belongs to the caller until registerPackages takes it.
    // errorCode: 0 read, 1 not read, RefusedWithCauseNamed when the message of the refusal
    // names the cause in full (PackageReader::read's causeNamed).
    static constexpr int RefusedWithCauseNamed = 2;
    static PackageBox readPackage(const QString& filePath, int* errorCode, Core::ProgressCB* context,
                                  const UpdateConfirmation& updateConfirmation, const Converters& converters,
                                  const QSharedPointer<Core::Msg>& message, bool* updatedFlag, int options);
    QList<PackageDependencyRef> getDependencies(const PackageDependencyRef& ref);
    PackageBoxes registerPackages(const QList<PackageDependencyRef>& refs);

    // Dependency records and path rewriting.
    bool addDependency(const PackageBox& dependency, const PackageBox& package);
    void removeDependency(const PackageBox& package, int uid);
    void collectPackagesWithDependencies(PackageBoxes& packages, const PackageBox& package);
    QStringList getAffectedPath(const QString& oldPath) const;
    bool replaceOldIdentifierInPath(Data::ModificationContext& context, Data::BaseObject* root,
                                    const QStringList& affectedPaths, const QString& newPath,
                                    const QString& oldPath) const;

    // Package URL services for the data component.
    QString packageUrlOf(const Data::BaseObject* object) const override;
    bool setQueryItemInPlace(QString& url, const QString& key, const QString& value) const override;
    bool getQueryItemValue(const QString& url, const QString& key, QString& value) const override;
    Data::DataPointerBox<Data::BaseObject> boxFromUrl(BoxKind kind, const QUrl& url) const override;
    QUrl urlOfBox(BoxKind kind, const Data::DataPointerBox<Data::BaseObject>& box) const override;

signals:
    void packageAdded(const Zelk::QLMDataControl::PackageEntry* entry);
    void packageRemoved(const Zelk::QLMDataControl::PackageEntry* entry);

private:
    PackageBoxes registerData(const QList<QLMData::Content::Package*>& packages);
    bool unregisterDataCommand_(const PackageBoxes& packages);
    bool unregisterDataDirect_(const PackageBoxes& packages);
    void onPackagesListChanged(const Data::DataMessage& message, bool insertions);
    // Runs the edit as a data modification, or directly without history when a service is missing.
    void modifyList(const std::function<void(Data::ModificationContext&)>& edit, bool withServices);
    // An id that no entry and none of the packages being registered has.
    unsigned int newId(const std::unordered_set<unsigned int>& refUids) const;
    void collectPackagesWithDependencies(PackageBoxes& packages, const PackageBox& package,
                                         QList<const QLMData::Content::Package*>& inProgress);

    QWeakPointer<Core::ICommandManager> commandManager;
    QWeakPointer<Data::DataModifierAsync> dataModifier;
    std::unique_ptr<QLMData::Content::PackagesList> root;
    Data::DataPointerBox<QLMData::Content::PackagesList> rootBox;
    Data::ListenerBridge<1, 8> insertedListener;
    Data::ListenerBridge<1, 16> removedListener;
    bool dataTreeLeftToProcessEnd = false;
};

// Removes the element from the package's dependencies, outside any undo history.
bool removeDependencyElement(QLMData::Content::Package& package, QLMData::Content::Dependency& dependency);

} // namespace Zelk::QLMDataControl
