// Package functions used by "instance" nodes: loaded once per canonical URL into the cook's
// function cache. A function that instances itself, directly or through others, is refused
// (loading it would re-enter it without end), and so is a chain of instances deeper than
// MaxFunctionNesting, which would grow the stack with the package.

#include "cooker/frontend/FuncGraphLoader.h"

#include "cooker/CookerLog.h"
#include "cooker/Errors.h"
#include "package/content/graphs/FuncGraph.h"
#include "package/content/graphs/Function.h"
#include "package/content/values/ParamInput.h"
#include "control/qlm/urls/PkgUrl.h"

#include <algorithm>
#include <utility>

namespace Zelk::Cooker::Detail {

namespace {

const QLMData::Content::Function* resolvePackageFunction(const Data::BaseObject* root, const QString& url)
{
    return dynamic_cast<const QLMData::Content::Function*>(QLMDataControl::PkgUrl::resolve(root, url).get());
}

} // namespace

std::shared_ptr<FunctionStruct> FuncGraphLoader::loadFunction(Root root, const QLMData::Content::Function& function)
{
    // Variables read inside the function are not reads of the parameter that instances it.
    struct HookSuspension
    {
        explicit HookSuspension(VariableReadHook& hook)
            : hook(hook)
            , saved(std::exchange(hook, {}))
        {
        }
        ~HookSuspension() { hook = std::move(saved); }
        VariableReadHook& hook;
        VariableReadHook saved;
    } suspension(m_variableRead);

    const QString key = QLMDataControl::PkgUrl::fromObject(&function);
    if (const auto cached = m_cache->find(key); cached != m_cache->end())
        return cached->second;
    if (std::find(m_loadingFunctions.begin(), m_loadingFunctions.end(), key) != m_loadingFunctions.end()) {
        m_errors.add(Errors::ErrorLevel, Errors::FunctionCode, tr("Function instances itself: %1").arg(key));
        m_refused = true;
        return {};
    }
    if (m_loadingFunctions.size() >= MaxFunctionNesting) {
        m_errors.add(Errors::ErrorLevel, Errors::FunctionCode,
            tr("Function instances nested more than %1 deep: %2").arg(MaxFunctionNesting).arg(key));
        m_refused = true;
        return {};
    }

    auto loaded = std::make_shared<FunctionStruct>();
    loaded->url = key;
    loaded->type = function.type.value();
    for (const auto* item : function.paraminputs)
        loaded->inputIdentifiers.push_back(static_cast<const QLMData::Content::ParamInput*>(item)->identifier.value());
    if (const auto* graph = function.paramValue.valueAs<QLMData::Content::FuncGraph>()) {
        m_loadingFunctions.push_back(key);
        loaded->graph = loadFuncGraph(root, *graph, loaded.get());
        m_loadingFunctions.pop_back();
    }
    m_cache->emplace(key, loaded);
    return loaded;
}

void FuncGraphLoader::loadInstanceNode(Root root, FuncNodeStruct& node)
{
    QString url;
    std::string* text = node.data ? boost::get<std::string>(&node.data->value) : nullptr;
    if (text)
        url = QString::fromStdString(*text);
    if (!QLMDataControl::PkgUrl::hasQueryItem(url, QStringLiteral("dependency"))) {
        if (const QLMData::Content::Function* function = resolvePackageFunction(root, url)) {
            url = QLMDataControl::PkgUrl::fromObject(function);
            if (text)
                *text = url.toStdString();
        }
    }
    if (!url.isEmpty() && !m_cache->count(url))
        if (const QLMData::Content::Function* function = resolvePackageFunction(root, url))
            loadFunction(root, *function);
    const auto entry = m_cache->find(url);
    node.type = entry == m_cache->end() ? 0 : entry->second->type;
}

} // namespace Zelk::Cooker::Detail
