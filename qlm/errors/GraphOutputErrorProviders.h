#pragma once

#include "qlm/content/FuncGraph.h"
#include "qlm/content/FxMapGraph.h"
#include "qlm/content/Graph.h"
#include "qlm/errors/SingleDataErrorProvider.h"

namespace Zelk::QLMDataControl::Errors {

// "No output node defined" on a function graph's "rootnode" attribute while it is 0.
class FuncGraphErrorProviderCheckOutput
    : public SingleDataErrorProvider<QLMData::Content::FuncGraph, Data::Attribute<unsigned int>>
{
public:
    FuncGraphErrorProviderCheckOutput();
    static bool isApplicable(const Data::BaseObject& object);

protected:
    Data::Attribute<unsigned int>* getMember(QLMData::Content::FuncGraph& graph) const override;
    QSharedPointer<Core::Msg> check(Data::Attribute<unsigned int>& rootNode) const override;
};

// The same on an FX-map graph's "rootnode" attribute.
class FxMapGraphErrorProviderCheckOutput
    : public SingleDataErrorProvider<QLMData::Content::FxMapGraph, Data::Attribute<unsigned int>>
{
public:
    FxMapGraphErrorProviderCheckOutput();
    static bool isApplicable(const Data::BaseObject& object);

protected:
    Data::Attribute<unsigned int>* getMember(QLMData::Content::FxMapGraph& graph) const override;
    QSharedPointer<Core::Msg> check(Data::Attribute<unsigned int>& rootNode) const override;
};

// The same on a graph's root record while it is enabled and lists no output.
class GraphRootErrorProvider : public SingleDataErrorProvider<QLMData::Content::Root, QLMData::Content::Root>
{
public:
    GraphRootErrorProvider();
    static bool isApplicable(const Data::BaseObject& object);

protected:
    QLMData::Content::Root* getMember(QLMData::Content::Root& root) const override;
    QSharedPointer<Core::Msg> check(QLMData::Content::Root& root) const override;
};

} // namespace Zelk::QLMDataControl::Errors
