#pragma once
// The data component of QLM content: object and box URLs, boxes by uid.

#include "package/content/components/DataComponent.h"
#include "package/content/components/PackageUrlServices.h"

#include <QSharedPointer>
#include <QWeakPointer>

namespace Zelk::QLMDataControl {

// The data component of QLM content. It keeps the package URL services weakly; the
// operations that need them answer with empty results once they are gone.
class QLMDataComponent : public DataComponent
{
public:
    explicit QLMDataComponent(const QSharedPointer<PackageUrlServices>& urlServices);
    ~QLMDataComponent() override;

    bool isGraph(const ObjectBox& box) const override;
    QString getObjectUrl(const ObjectBox& box, bool* handled = nullptr) const override;
    Data::BaseObject* getObjectFromUrl(const ObjectBox& root, const QString& objectUrl) const override;
    ObjectBox findBoxByUid(Data::BaseObject* object, unsigned int uid) const override;
    unsigned int getUid(const ObjectBox& box) const override;
    ObjectBox getBoxFromUrl(const QUrl& url) const override;
    QUrl getBoxUrl(const ObjectBox& box) const override;
    Data::BaseObject* createEmptyCopy(const ObjectBox& box) const override;
    // QLM graph controllers are made by the graph controllers' own code.
    GraphController* getGraphController(const ObjectBox& box) const override;

private:
    QWeakPointer<PackageUrlServices> m_urlServices;
};

} // namespace Zelk::QLMDataControl
