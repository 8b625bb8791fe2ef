#pragma once
// Keeps each package's dependency records in step with the references its content makes.

#include "data/listener/Listener.h"
#include "package/content/Package.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <boost/signals2/connection.hpp>

#include <string>

namespace Zelk::QLMDataControl {

class DependenciesDictionary;
class PackagesListManager;

// Keeps each package's Dependency records in step with the references its content makes
// into other packages (as the dependencies dictionary reports them), also when content
// moves from one package into another.
class DependencyManager : public QObject
{
    Q_OBJECT

public:
    using ObjectBox = Data::DataPointerBox<Data::BaseObject>;
    using PackageBox = Data::DataPointerBox<QLMData::Content::Package>;

    struct DependencyInfo
    {
        QString url;
        ObjectBox object;
        PackageBox package;
        // The open package the URL designates, fixed when the record is made.
        PackageBox dependencyPackage;
    };

    struct DependencyRecord
    {
        std::string filename;
        unsigned int uid = 0;
        std::string type;
        unsigned int fileUID = 0;
        unsigned int versionUID = 0;
    };

    DependencyManager(const QSharedPointer<DependenciesDictionary>& dictionary,
                      const QSharedPointer<PackagesListManager>& packagesListManager);
    ~DependencyManager() override;

    void onDependencyAdded(const QString& url, const ObjectBox& object);
    bool onDependencyRemoved(const QString& url, const ObjectBox& object);
    bool createPackageDependency(const QString& url, const ObjectBox& object);
    bool addPackageDependencyInfo(DependencyInfo& out, const QString& url, const ObjectBox& object);
    void removePackageDependencyInfo(const QString& url, const ObjectBox& object);
    QList<DependencyInfo>::iterator findPackageDependencyInfo(const QString& url, const ObjectBox& object);
    static bool isLastDependencyUse(const DependencyInfo& info, const QList<DependencyInfo>& infos);
    void movePackageDependencyInfo(DependencyInfo& info);
    QList<DependencyInfo> packageDependencyInfosOf(const PackageBox& package) const;
    QList<DependencyInfo> packageDependencyInfosTo(const PackageBox& package) const;
    static QList<DependencyRecord> packageDependencies(const PackageBox& package);
    static void listenToPackage(QLMData::Content::Package& package, Data::ListenerBase* listener);
    static void listenToGroup(Data::BaseObject* object, Data::ListenerBase* listener);

    const QList<DependencyInfo>& getDependencyInfos() const { return dependencyInfos; }

signals:
    void packageDependencyInfoAdded(Zelk::QLMDataControl::DependencyManager::DependencyInfo dependencyInfo);
    void packageDependencyInfoRemoved(Zelk::QLMDataControl::DependencyManager::DependencyInfo dependencyInfo);
    void packageDependencyCreated(Zelk::QLMDataControl::DependencyManager::DependencyInfo dependencyInfo);
    void packageDependencyAboutToBeDeleted(Zelk::QLMDataControl::DependencyManager::DependencyInfo dependencyInfo);
    void packageDependencyDeleted(Zelk::QLMDataControl::DependencyManager::DependencyInfo dependencyInfo);

private:
    void onPackagesListMessage(const Data::DataMessage& message);

    QList<DependencyInfo> dependencyInfos;
    Data::ListenerBridge<1, 24> listener;
    // The dictionary never calls a destroyed manager.
    boost::signals2::scoped_connection addedConnection;
    boost::signals2::scoped_connection removedConnection;
};

} // namespace Zelk::QLMDataControl

Q_DECLARE_METATYPE(Zelk::QLMDataControl::DependencyManager::DependencyInfo)
