#pragma once

// Create helpers: each returns a new, detached object (no parent, no undo record, no
// message) with the members that identify it set; the caller inserts it inside a
// modification or deletes it.

#include <boost/any.hpp>

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

namespace Zelk::QLMData::Desc {
class Filter;
struct Function;
} // namespace Zelk::QLMData::Desc

namespace Zelk::QLMData::Content {

struct BinEmbedded;
struct CompFilter;
struct CompInputBridge;
struct CompInstance;
struct CompOutput;
struct CompOutputBridge;
struct Dependency;
struct ExternalCopy;
struct FuncGraph;
struct FuncNode;
struct Function;
struct FxMapData;
struct FxMapGraph;
struct FxMapNode;
struct Graph;
struct GraphOutput;
struct Group;
struct GUIObject;
struct Option;
struct Package;
struct ParamInput;
struct ParamsArray;
struct PresetInput;
struct ParamsArrayCell;
struct Resource;
struct RootOutput;

// strdata is the text as given (callers pass Base64 of compressed bytes); format stays 0.
BinEmbedded* createBinEmbedded(const QByteArray& text, unsigned int dataLength);
// Runs the described filter (an empty description leaves "filter" empty).
CompFilter* createCompFilter(const std::shared_ptr<Desc::Filter>& filter);
CompInputBridge* createCompInputBridge(unsigned int entry);
CompInstance* createCompInstance(const std::string& path);
CompOutput* createCompOutput(unsigned int componentType, unsigned int uid);
CompOutputBridge* createCompOutputBridge(unsigned int output);
Dependency* createDependency(const std::string& fileName, unsigned int uid, const std::string& type,
                             unsigned int fileUID, unsigned int versionUID);
ExternalCopy* createExternalCopy(const QString& fileName);
FuncGraph* createFuncGraph();
// Evaluates the described function: its identifier and type code.
FuncNode* createFuncNode(const std::shared_ptr<Desc::Function>& function, unsigned int uid);
// Of type Void, its body an empty function graph.
Function* createFunction(const QString& identifier, const QString& description);
FxMapGraph* createFxMapGraph(const std::string& name, unsigned int uid);
FxMapData* createFxMapData(const std::string& type, unsigned int uid);
FxMapNode* createFxMapNode(const std::string& type, unsigned int data, unsigned int uid);
Graph* createGraph(const QString& identifier, const QString& description);
GraphOutput* createGraphOutput(const QString& identifier, unsigned int uid, unsigned int channels,
                               const std::string& description, bool enabled);
Group* createGroup(const QString& identifier, const QString& description);
GUIObject* createGUIObject(unsigned int uid, const std::string& guiName, const std::string& type,
                           const std::string& guiDependency);
Option* createOption(const std::string& name, const std::string& value);
// The value as 'g' text with 6 significant digits.
Option* createOption(const std::string& name, float value);
Package* createPackage(const QString& identifier, const QString& description);
ParamInput* createParamInput(const QString& identifier, unsigned int type, bool connectable, unsigned int uid);
ParamsArray* createParamsArray(const std::string& name, unsigned int uid);
ParamsArrayCell* createParamsArrayCell(unsigned int uid);
// uid, identifier and type set first, then the value (setPresetInputValue); a value that
// does not fit the type leaves paramValue empty.
PresetInput* createPresetInput(unsigned int uid, const std::string& identifier, const boost::any& value,
                               unsigned int type);
// A ResourceScene when type is exactly "scene", else a Resource.
Resource* createResource(const QString& identifier, const std::string& type, const std::string& format,
                         unsigned int uid, const QString& filePath);
RootOutput* createRootOutput(unsigned int output, unsigned int format, unsigned int mipmaps, const std::string& userTag,
                             bool enabled);

} // namespace Zelk::QLMData::Content
