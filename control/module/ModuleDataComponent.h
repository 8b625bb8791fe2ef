#pragma once
// The data component of module graphs: their URLs, graphs by uid and file URL, empty graphs.

#include "module/GraphDefinition.h"
#include "module/Type.h"
#include "package/content/components/DataComponent.h"

#include <memory>
#include <string>

namespace Dyx::ModuleDataControl {

// The data component of module graphs (MDL graphs, their nodes and GUI objects): package
// URLs with node query items, graphs by uid and by graph file URL ("<package file>/<uid>"),
// empty graphs. The MDL graph layer derives from it and makes the graph controllers.
class ModuleDataComponent : public Zelk::QLMDataControl::DataComponent
{
public:
    // The definition's module manager resolves type names; it may be empty.
    explicit ModuleDataComponent(std::shared_ptr<const Zelk::Module::GraphDefinition> graphDefinition);
    ~ModuleDataComponent() override;

    bool isGraph(const Zelk::QLMDataControl::ObjectBox& box) const override;
    QString getObjectUrl(const Zelk::QLMDataControl::ObjectBox& box, bool* handled = nullptr) const override;
    Zelk::Data::BaseObject* getObjectFromUrl(const Zelk::QLMDataControl::ObjectBox& root,
                                             const QString& objectUrl) const override;
    Zelk::QLMDataControl::ObjectBox findBoxByUid(Zelk::Data::BaseObject* object, unsigned int uid) const override;
    unsigned int getUid(const Zelk::QLMDataControl::ObjectBox& box) const override;
    Zelk::QLMDataControl::ObjectBox getBoxFromUrl(const QUrl& url) const override;
    QUrl getBoxUrl(const Zelk::QLMDataControl::ObjectBox& box) const override;
    Zelk::Data::BaseObject* createEmptyCopy(const Zelk::QLMDataControl::ObjectBox& box) const override;

    // A type that a module of the definition's module manager names; the empty type when
    // none does or there is no definition.
    Zelk::Module::Type getTypeFromString(const std::string& name) const;

private:
    std::shared_ptr<const Zelk::Module::GraphDefinition> graphDefinition;
};

} // namespace Dyx::ModuleDataControl
