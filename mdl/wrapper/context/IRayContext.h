#pragma once
// The context that faces the runtime: its main interface, its components and the stack of scopes.

#include "mdl/wrapper/context/Context.h"

#include <mi/MdlRuntime.h>

#include <list>
#include <optional>
#include <string>

namespace Zelk::IRay {

// The context that faces the runtime: it holds the runtime's main interface and the
// components the system uses, each fetched and released at a fixed point of the runtime's
// life, and the stack of temporary scopes whose top is the current scope.
class IRayContext : public Context
{
public:
    explicit IRayContext(mi::neuraylib::INeuray* neuray);
    ~IRayContext() override;

    [[nodiscard]] bool init(std::shared_ptr<MDLLogMgr> logger) override;
    void uninit() override;
    void start() override;
    void stop() override;
    std::optional<Versions> getVersions() const override;

    // None when a scope above the current one was made, else why not.
    [[nodiscard]] std::optional<std::string> pushScope();
    [[nodiscard]] bool popScope();
    // The most recently pushed scope, else the global scope; null before start.
    mi::neuraylib::IScope* getCurrentScope() const;

    mi::base::Handle<mi::neuraylib::IType_factory> createTypeFactory(mi::neuraylib::ITransaction* transaction) const;
    mi::base::Handle<mi::neuraylib::IValue_factory> createValueFactory(mi::neuraylib::ITransaction* transaction) const;
    mi::base::Handle<mi::neuraylib::IExpression_factory>
    createExpressionFactory(mi::neuraylib::ITransaction* transaction) const;

    mi::neuraylib::INeuray* getNeuray() const { return neuray.get(); }
    mi::neuraylib::IDatabase* getSDKDatabase() const { return database.get(); }
    mi::neuraylib::IFactory* getFactory() const { return factory.get(); }
    mi::neuraylib::IMdl_factory* getMdlFactory() const { return mdlFactory.get(); }
    mi::neuraylib::IScope* getGlobalScope() const { return globalScope.get(); }
    mi::neuraylib::IMdl_configuration* getMdlConfiguration() const { return mdlConfiguration.get(); }
    mi::neuraylib::IMdl_impexp_api* getImpexpApi() const { return impexpApi.get(); }
    mi::neuraylib::IMdle_api* getMdleApi() const { return mdleApi.get(); }
    mi::neuraylib::IMdl_evaluator_api* getEvaluatorApi() const { return evaluatorApi.get(); }

private:
    mi::base::Handle<mi::neuraylib::INeuray> neuray;
    mi::base::Handle<mi::neuraylib::IDatabase> database;
    mi::base::Handle<mi::neuraylib::IFactory> factory;
    mi::base::Handle<mi::neuraylib::IMdl_factory> mdlFactory;
    mi::base::Handle<mi::neuraylib::IScope> globalScope;
    std::list<mi::base::Handle<mi::neuraylib::IScope>> scopes;
    mi::base::Handle<mi::neuraylib::IMdle_api> mdleApi;
    mi::base::Handle<mi::neuraylib::IMdl_impexp_api> impexpApi;
    mi::base::Handle<mi::neuraylib::IMdl_configuration> mdlConfiguration;
    mi::base::Handle<mi::neuraylib::IMdl_evaluator_api> evaluatorApi;
};

} // namespace Zelk::IRay
