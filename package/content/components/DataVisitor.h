#pragma once
// A pre-order walk over the compositing part of a package with one hook per kind of object.

#include <QSharedPointer>
#include <QString>

namespace Zelk::Core {
class Msg;
}

namespace Zelk::Data {
class BaseObject;
}

namespace Zelk::QLMData {

namespace Content {
struct CompFilter;
struct CompInstance;
struct CompNode;
struct FxMapData;
struct FxMapGraph;
struct Graph;
struct Group;
} // namespace Content

// Walks the compositing part of a package (folders, graphs, nodes, FX-map graphs and
// their data) in pre-order and calls one hook per kind of object; package updaters
// override the hooks they need. Hooks may change the object they get but must not add
// or remove items of the list being walked.
class DataVisitor
{
public:
    DataVisitor(Data::BaseObject* root, QSharedPointer<Core::Msg> messages);
    virtual ~DataVisitor();

    // begin, visit of the root given at construction, end.
    void run(Data::BaseObject* root, const QSharedPointer<Core::Msg>& messages);
    void visit(Data::BaseObject* object);

    // The "filename" of the root package's first dependency with this uid; null when the
    // root is no package or no dependency matches.
    QString getDependencyFilename(unsigned int uid) const;

protected:
    virtual void begin(Data::BaseObject* root, const QSharedPointer<Core::Msg>& messages);
    virtual void end();
    virtual void visitGraph(Content::Graph* graph);
    virtual void visitGroup(Content::Group* group);
    virtual void visitCompNode(Content::CompNode* node);
    virtual void visitCompInstance(Content::CompInstance* instance);
    virtual void visitCompFilter(Content::CompFilter* filter);
    virtual void visitFxMapFilter(Content::CompFilter* filter);
    virtual void visitBlendFilter(Content::CompFilter* filter);
    virtual void visitCurveFilter(Content::CompFilter* filter);
    virtual void visitFxMapGraph(Content::FxMapGraph* graph);
    virtual void visitFxMapData(Content::FxMapData* data);

    Data::BaseObject* root() const { return m_root; }
    const QSharedPointer<Core::Msg>& messages() const { return m_messages; }

private:
    template <class List>
    void visitItems(const List& list);
    void visitCompNodeChildren(Content::CompNode* node);

    Data::BaseObject* m_root;
    QSharedPointer<Core::Msg> m_messages;
};

} // namespace Zelk::QLMData
