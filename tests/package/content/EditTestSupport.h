#pragma once

// A live packages tree and undoable modifications for the tests of content edits.

#include "data/modification/CommandDataModification.h"
#include "data/modification/ModificationContext.h"
#include "package/content/Package.h"
#include "package/content/components/PackageUrlServices.h"

#include <functional>
#include <memory>

namespace QlmContentTest {

// Runs the function as one modification of its own; the command serves undo and redo.
inline std::shared_ptr<Zelk::Data::CommandDataModification>
modify(std::function<bool(Zelk::Data::ModificationContext&)> function)
{
    auto command =
        std::make_shared<Zelk::Data::CommandDataModification>(std::move(function), QStringLiteral("Edit"), QString());
    command->execute();
    return command;
}

// Package URLs "pkg:///<identifier>" for the elements of a package's content.
struct IdentifierUrls : Zelk::QLMDataControl::PackageUrlServices
{
    QString packageUrlOf(const Zelk::Data::BaseObject* object) const override
    {
        const auto* element = dynamic_cast<const Zelk::QLMData::Content::ContentObjectBase*>(object);
        return element ? QStringLiteral("pkg:///") + QString::fromStdString(element->identifier.value()) : QString();
    }
    bool setQueryItemInPlace(QString&, const QString&, const QString&) const override { return false; }
    bool getQueryItemValue(const QString&, const QString&, QString&) const override { return false; }
    Zelk::Data::DataPointerBox<Zelk::Data::BaseObject> boxFromUrl(BoxKind, const QUrl&) const override { return {}; }
    QUrl urlOfBox(BoxKind, const Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>&) const override { return {}; }
};

// The packages list root holding one package "pkg".
struct LivePackage
{
    LivePackage()
    {
        package = new Zelk::QLMData::Content::Package;
        package->identifier.setValueWithoutHistory("pkg");
        root.content.pushBackWithoutHistory(package);
    }

    Zelk::QLMData::Content::PackagesList root;
    Zelk::QLMData::Content::Package* package;
};

} // namespace QlmContentTest
