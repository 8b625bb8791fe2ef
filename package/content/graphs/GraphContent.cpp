// Element records, constructors and member walks of graphs, nodes, function graphs,
// FX-map graphs, functions and GUI objects.

#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"

namespace Zelk::QLMData::Content {

QLM_DEFINE_CONTENT_STRUCT(GUILayout, "GUILayout", true, gpos, docked, dockDistance, size)
QLM_DEFINE_CONTENT_STRUCT(GUIObject, "GUIObject", true, type, options, dependency, layout, GUIName, uid, title,
                          frameColor, isTitleVisible, isFrameVisible, descriptionMarkupType)

QLM_DEFINE_CONTENT_STRUCT(Connection, "connection", false, identifier, connRef, connRefOutput, displayType)
QLM_DEFINE_CONTENT_META(ConnectionList, "connections", true)
QLM_DEFINE_CONTENT_META(GUIConnectionList, "guiConnections", true)

QLM_DEFINE_CONTENT_STRUCT(FuncData, "funcData", false, name, constantValue)
QLM_DEFINE_CONTENT_STRUCT_WALK(FuncNode, "paramNode", false, visitNodeMembers, function, type, funcDatas)
QLM_DEFINE_CONTENT_META(FuncNodeList, "paramNodes", false)
QLM_DEFINE_CONTENT_STRUCT(FuncGraph, "dynamicValue", false, rootnode, paramNodes, GUIObjects, options)

QLM_DEFINE_CONTENT_STRUCT(FxMapData, "paramsGraphData", false, identifier, uid, type, parameters)
QLM_DEFINE_CONTENT_STRUCT_WALK(FxMapNode, "paramsGraphNode", false, visitNodeMembers, type, data)
QLM_DEFINE_CONTENT_STRUCT(FxMapGraph, "paramsGraph", false, name, uid, rootnode, paramsGraphDatas, paramsGraphNodes,
                          GUIObjects)

QLM_DEFINE_CONTENT_META(FilterParamsList, "parameters", false)
QLM_DEFINE_CONTENT_META(CompInstanceParamsList, "parameters", false)
QLM_DEFINE_CONTENT_STRUCT(CompFilter, "compFilter", false, filter, parameters, paramsArrays, paramsGraphs)
QLM_DEFINE_CONTENT_STRUCT(OutputBridging, "outputBridging", false, uid, identifier)
QLM_DEFINE_CONTENT_META(OutputBridgings, "outputBridgings", true)
QLM_DEFINE_CONTENT_STRUCT(CompInstance, "compInstance", false, path, parameters, outputBridgings)
QLM_DEFINE_CONTENT_STRUCT(CompInputBridge, "compInputBridge", false, entry, parameters)
QLM_DEFINE_CONTENT_STRUCT(CompOutputBridge, "compOutputBridge", false, output)
QLM_DEFINE_CONTENT_META(CompImplementation, "compImplementation", false)
QLM_DEFINE_CONTENT_STRUCT(CompOutput, "compOutput", false, uid, comptype)
QLM_DEFINE_CONTENT_META(CompNodeOutputList, "compOutputs", true)
QLM_DEFINE_CONTENT_STRUCT(CompInputValue, "compInputValue", false, identifier, type)
QLM_DEFINE_CONTENT_STRUCT(Routing, "routing", false, input, output)
QLM_DEFINE_CONTENT_META(RoutingList, "internalRouting", true)
QLM_DEFINE_CONTENT_STRUCT_WALK(CompNode, "compNode", false, visitNodeMembers, compOutputs, guiConnections,
                               internalRouting, compImplementation, inputValues, options)
QLM_DEFINE_CONTENT_META(CompNodes, "compNodes", false)

QLM_DEFINE_CONTENT_STRUCT(CommonParameterOverride, "baseParameterOverride", false, identifier, defaultRelativeTo,
                          defaultValue)
QLM_DEFINE_CONTENT_META(CommonParameterOverrideList, "baseParameterOverrides", true)
QLM_DEFINE_CONTENT_META(GraphInputsList, "paraminputs", true)
QLM_DEFINE_CONTENT_STRUCT(GraphOutput, "graphoutput", false, identifier, uid, attributes, usages, channels, disabled,
                          group, visibleIf, metadata)
QLM_DEFINE_CONTENT_META(GraphOutputsList, "graphOutputs", false)
QLM_DEFINE_CONTENT_META(GraphParametersList, "baseParameters", false)
QLM_DEFINE_CONTENT_STRUCT(RootOutput, "rootOutput", false, output, format, mipmaps, usertag, disabled)
QLM_DEFINE_CONTENT_META(RootOutputList, "rootOutputs", true)
QLM_DEFINE_CONTENT_STRUCT(Root, "root", false, disabled, rootOutputs)
QLM_DEFINE_CONTENT_STRUCT(Graph, "graph", false, identifier, uid, graphtype, attributes, baseParameterOverrides,
                          paraminputs, primaryInput, graphOutputs, compNodes, baseParameters, GUIObjects, options, root,
                          qlmpresets, metadata)

QLM_DEFINE_CONTENT_STRUCT(Function, "function", false, identifier, uid, attributes, paraminputs, type, paramValue)

} // namespace Zelk::QLMData::Content
