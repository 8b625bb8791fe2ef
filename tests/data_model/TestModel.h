#pragma once

// A small content model for the data model's tests: every container kind, the attribute
// kinds, a recursive type and a data root.

#include "data/attribute/Attribute.h"
#include "data/container/ContainerList.h"
#include "data/container/ContainerStruct.h"
#include "data/container/ContainerUnion.h"
#include "data/container/MetaBinder.h"
#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "data/modification/CommandDataModification.h"
#include "data/modification/ModificationContext.h"

#include <functional>
#include <string>
#include <vector>

namespace TestModel {

// The names of the data model the model's classes are built of.
using Zelk::Data::Attribute;
using Zelk::Data::AttributeWithDefault;
using Zelk::Data::BaseObject;
using Zelk::Data::ChildVisitor;
using Zelk::Data::CommandDataModification;
using Zelk::Data::ContainerList;
using Zelk::Data::ContainerStruct;
using Zelk::Data::ContainerUnion;
using Zelk::Data::DataMessage;
using Zelk::Data::FilePathConversion;
using Zelk::Data::ListenerSimple;
using Zelk::Data::MetaBinder;
using Zelk::Data::MetaInfo;
using Zelk::Data::MetaTag;
using Zelk::Data::ModificationContext;
using Zelk::Data::UrlAttribute;
using Zelk::Data::Vec;

// A class's element name, for the classes here and for tests that model their own.
#define TEST_MODEL_CLASS_META(elementName)                                                                             \
    static const MetaInfo& staticMeta()                                                                                \
    {                                                                                                                  \
        static const MetaInfo info{QStringLiteral(elementName), false, 0};                                             \
        return info;                                                                                                   \
    }                                                                                                                  \
    const MetaInfo& meta() const override { return staticMeta(); }

struct Item : ContainerStruct
{
    TEST_MODEL_CLASS_META("item")
    MetaBinder<Attribute<unsigned int>, MetaTag<"uid">> uid;
    MetaBinder<Attribute<std::string>, MetaTag<"label", true>> label;

    Item() { constructor(); }
    explicit Item(unsigned int id) : Item() { uid.setValueWithoutHistory(id); }
    bool forEachChild(const ChildVisitor& f) const override { return visitMembers(f, uid, label); }
};

struct Note : ContainerStruct
{
    TEST_MODEL_CLASS_META("note")
    MetaBinder<Attribute<std::string>, MetaTag<"text">> text;

    Note() { constructor(); }
    bool forEachChild(const ChildVisitor& f) const override { return visitMembers(f, text); }
};

struct Folder;
using FolderList = ContainerList<Folder>;

// Recursive: folders hold folders.
struct Folder : ContainerStruct
{
    TEST_MODEL_CLASS_META("folder")
    MetaBinder<Attribute<std::string>, MetaTag<"name", true>> name;
    MetaBinder<FolderList, MetaTag<"folders", true>> folders;

    Folder() { constructor(); }
    bool forEachChild(const ChildVisitor& f) const override { return visitMembers(f, name, folders); }
};

struct Document : ContainerStruct
{
    TEST_MODEL_CLASS_META("document")
    MetaBinder<Attribute<unsigned int>, MetaTag<"version">> version;
    MetaBinder<AttributeWithDefault<bool, 1>, MetaTag<"enabled", true>> enabled;
    MetaBinder<Attribute<Vec<float, 3>>, MetaTag<"colour", true>> colour;
    MetaBinder<UrlAttribute, MetaTag<"file", true, FilePathConversion>> file;
    MetaBinder<ContainerList<Item>, MetaTag<"items">> items;
    MetaBinder<ContainerUnion<Item, Note>, MetaTag<"choice", true>> choice;
    MetaBinder<FolderList, MetaTag<"folders", true>> folders;

    Document() { constructor(); }
    bool forEachChild(const ChildVisitor& f) const override
    {
        return visitMembers(f, version, enabled, colour, file, items, choice, folders);
    }
};

// The top of the live tree.
struct TreeRoot : ContainerStruct
{
    TEST_MODEL_CLASS_META("root")
    MetaBinder<ContainerList<Document>, MetaTag<"documents">> documents;

    TreeRoot() { constructor(); }
    bool isDataRoot() const override { return true; }
    bool forEachChild(const ChildVisitor& f) const override { return visitMembers(f, documents); }
};

// Runs a function as one modification of its own, as the data modifier does; returns the
// command for undo and redo.
inline std::shared_ptr<CommandDataModification> modify(std::function<bool(ModificationContext&)> function,
                                                        const QString& mergeKey = {})
{
    auto command = std::make_shared<CommandDataModification>(std::move(function), QStringLiteral("Edit"), mergeKey);
    command->execute();
    return command;
}

// Records every message it receives, with the receiving listener's tag.
struct Received
{
    std::string tag;
    BaseObject* object;
    int type;
    std::string edits;
    std::size_t items;
};

template <int P, int M>
class Recorder : public ListenerSimple<P, M>
{
public:
    Recorder(std::vector<Received>& log, std::string tag) : m_log(log), m_tag(std::move(tag)) {}
    std::function<void(const DataMessage&)> onMessage;

protected:
    void handleMessage(const DataMessage& message) override
    {
        m_log.push_back({m_tag, message.object.get(), message.type, message.edits.toString(), message.items.size()});
        if (onMessage)
            onMessage(message);
    }

private:
    std::vector<Received>& m_log;
    std::string m_tag;
};

} // namespace TestModel
