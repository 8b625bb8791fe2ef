#pragma once
// The controllers of one node input or output: links, types and undoable connect and disconnect.

#include "control/qlm/LazySignal.h"
#include "control/qlm/controllers/nodes/ConnectorType.h"

#include <boost/signals2/signal.hpp>

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <string>
#include <vector>

namespace Zelk::QLMDataControl {

class BaseNodeController;
class OutputConnectorController;

// One input or output of a node as editing and evaluation code see it. Owned by its node
// controller; the graph controller's links register the connectors they join.
class ConnectorController
{
public:
    explicit ConnectorController(BaseNodeController* owner);
    ConnectorController(const ConnectorController&) = delete;
    ConnectorController& operator=(const ConnectorController&) = delete;
    virtual ~ConnectorController();

    virtual QString getLabel() const;
    virtual void setLabel(const QString& text);
    virtual QString getDescription() const;
    virtual void setDescription(const QString& text);
    virtual const std::string& getIdentifier() const = 0;
    // Links this connector to other as one undoable edit ("Connect Nodes").
    virtual bool connect(ConnectorController* other) = 0;
    virtual ConnectorType getTypeDescriptor() const = 0;

    BaseNodeController* getOwner() const { return owner; }

    void setProperty(const QString& key, const QVariant& value);
    QVariant getProperty(const QString& key) const;

    void addLinkedConnector(ConnectorController* other);
    void removeLinkedConnector(ConnectorController* other);
    qsizetype getLinkedConnectorCount() const { return linkedConnectors.size(); }
    const QList<ConnectorController*>& getLinkedConnectors() const { return linkedConnectors; }
    // The connectors linked to this one: read from the node content when the node keeps GUI
    // connections (the links as drawn), otherwise the registered links.
    std::vector<ConnectorController*> getConnectedConnectors() const;
    // Removes this connector's links, or only the one to other, as one undoable edit
    // ("Disconnect Nodes"). False when there was nothing to remove.
    bool disconnect(ConnectorController* other = nullptr);
    static void appendLinkedConnectors(const QList<ConnectorController*>& connectors, QList<ConnectorController*>& out);

    LazySignal<void(const QString&)> labelChangedSignal;
    LazySignal<void(const QString&)> descriptionChangedSignal;
    LazySignal<void()> linkAddedSignal;
    LazySignal<void()> linkRemovedSignal;

protected:
    // Run after the link signal of each change of the linked connectors.
    virtual void onLinksChanged() {}

private:
    BaseNodeController* owner;
    QList<ConnectorController*> linkedConnectors;
    QMap<QString, QVariant> properties;
    QString label;
    QString description;
};

class InputConnectorController : public ConnectorController
{
public:
    InputConnectorController(BaseNodeController* owner, const std::string& identifier);

    const std::string& getIdentifier() const override { return identifier; }
    void setIdentifier(const std::string& value);
    bool connect(ConnectorController* other) override;
    // The stored type, or the node's answer for this input while the stored kind is 2.
    ConnectorType getTypeDescriptor() const override;
    void setTypeDescriptor(const ConnectorType& type) { typeDescriptor = type; }
    // What setTypeDescriptor stored, without asking the node.
    const ConnectorType& getStoredTypeDescriptor() const { return typeDescriptor; }
    // The output feeding this input, or null.
    OutputConnectorController* getConnectedOutput() const;

    LazySignal<void(const std::string&)> identifierChangedSignal;

protected:
    void onLinksChanged() override;

private:
    std::string identifier;
    ConnectorType typeDescriptor;
};

class OutputConnectorController : public ConnectorController
{
public:
    OutputConnectorController(BaseNodeController* owner, unsigned int outputUid);

    const std::string& getIdentifier() const override { return identifier; }
    void setIdentifier(const std::string& value);
    bool connect(ConnectorController* other) override;
    // Always the node's answer for this output.
    ConnectorType getTypeDescriptor() const override;
    int getTypeFlags() const { return getTypeDescriptor().typeFlags; }
    unsigned int getOutputUid() const { return outputUid; }

    LazySignal<void(const std::string&)> identifierChangedSignal;

private:
    unsigned int outputUid;
    std::string identifier;
};

} // namespace Zelk::QLMDataControl
