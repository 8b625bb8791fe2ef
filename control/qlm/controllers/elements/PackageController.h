#pragma once
// The package-level controller: identity, file, and walks and searches over content containers.

#include "data/object/SecuredObject.h"
#include "package/content/Package.h"
#include "control/qlm/controllers/graphs/ControllerListener.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Zelk::QLMDataControl {

class CompGraphController;
class FunctionController;
class GroupController;
class ResourceListener;

// The package-level controller: the package's identity and file, and static operations
// that walk, search and fill a content container (the packages list, a package or a folder).
class PackageController
{
public:
    using ObjectBox = Data::DataPointerBox<Data::BaseObject>;
    using PackageBox = Data::DataPointerBox<QLMData::Content::Package>;
    // Appends: any index at or past the end does.
    static constexpr std::uint64_t End = ~std::uint64_t(0);

    explicit PackageController(const PackageBox& package);
    virtual ~PackageController();

    const PackageBox& getPackage() const { return package; }
    const std::string& getIdentifier() const;
    // The absolute path of the package file; empty when the package has none.
    QString getFilePath() const;
    QString getFileName() const;
    Data::DataPointerBox<QLMData::Content::Tree> getMetadata() const;
    std::string getDependencyFilename(unsigned int uid) const;

    // Pre-order walk down to depth levels; false as soon as the visitor answers false.
    static bool visitContentTree(const Data::BaseObject* object,
                                 const std::function<bool(const Data::BaseObject*)>& visitor, unsigned int depth);
    // Descendants of type T in pre-order, the container excluded; depth 0 lists the direct
    // children, -1 the whole tree.
    template <class T>
    static QList<Data::DataPointerBox<T>> getChildElements(const ObjectBox& container, int depth);
    static int getChildCount(const ObjectBox& container);
    static ObjectBox getChildAt(const ObjectBox& container, int index);
    // Counts only the children in the data tree; none when none has the identifier.
    static std::optional<int> indexOfChild(const ObjectBox& container, const QString& identifier);
    static ResourceListener* findLinkedResource(const ObjectBox& container, std::string type, const QString& format,
                                                const QString& filePath);
    static ObjectBox getParentContainer(const ObjectBox& element);
    static Data::DataPointerBox<QLMData::Content::Group> resolveGroup(const Data::BaseObject* root, const QString& url);

    // Undoable additions through the data modifier; each returns the new element's controller
    // (an external copy: null when the file cannot be copied, said in an error line).
    static CompGraphController* addGraph(const ObjectBox& container, const QString& identifier, std::uint64_t index);
    static QSharedPointer<FunctionController> addFunction(const ObjectBox& container, const QString& identifier,
                                                          std::uint64_t index);
    static QSharedPointer<GroupController> addGroup(const ObjectBox& container, const QString& identifier,
                                                    std::uint64_t index);
    static ResourceListener* addLinkedResource(const ObjectBox& container, const std::string& type,
                                               const QString& format, const QString& identifier,
                                               const QString& filePath, std::uint64_t index);
    static ResourceListener* addExternalLinkedResource(const ObjectBox& container, const std::string& type,
                                                       const QString& format, const QString& identifier,
                                                       const QString& filePath, std::uint64_t index);
    static ResourceListener* addBinEmbeddedResource(const ObjectBox& container, const std::string& type,
                                                    const QString& identifier, const QByteArray& data,
                                                    const QString& format, const QString& filePath,
                                                    std::uint64_t index);
    static QSharedPointer<GroupController> getOrAddGroup(const ObjectBox& container, const QString& folderPath);

private:
    PackageBox package;
};

// Carried by a package; hands out its shared controller.
class PackageListener : public ControllerListener<QLMData::Content::Package, PackageController>
{
public:
    using ControllerListener::ControllerListener;

    static PackageListener* sGetListener(QLMData::Content::Package& package)
    {
        return sGetListenerOf<PackageListener>(package);
    }
    static QSharedPointer<PackageController> getController(const PackageController::PackageBox& package);
    // The controller of the package holding the object; empty when it is in no package.
    static QSharedPointer<PackageController> getControllerForObject(const PackageController::ObjectBox& object);

    // Whether the package takes part in the data tree searches that filter packages
    // (DataBaseAccessor); every package does until a host says otherwise.
    bool isSearchable() const { return searchable; }
    void setSearchable(bool value) { searchable = value; }

private:
    bool searchable = true;
};

// Copies the file into the resources folder beside the package file holding the object
// ("<name>.resources"), or into "resources" in the application's temporary folder for a
// package without file, and returns the copy's absolute path; none when that folder cannot be
// made or the file cannot be copied, `reason` saying why. Without overwrite, a taken name gets
// a "<n>-" prefix.
[[nodiscard]] std::optional<QString> copyFileNextToPackage(const PackageController::ObjectBox& object,
                                                           const QString& filePath, bool overwrite, QString& reason);

template <class T>
QList<Data::DataPointerBox<T>> PackageController::getChildElements(const ObjectBox& container, int depth)
{
    QList<Data::DataPointerBox<T>> result;
    const Data::BaseObject* self = container.get();
    visitContentTree(
        self,
        [&result, self](const Data::BaseObject* object) {
            if (object && object != self)
                if (auto* match = dynamic_cast<const T*>(object))
                    result.append(Data::DataPointerBox<T>(const_cast<T*>(match)));
            return true;
        },
        depth == -1 ? ~0u : static_cast<unsigned int>(depth + 1));
    return result;
}

} // namespace Zelk::QLMDataControl
