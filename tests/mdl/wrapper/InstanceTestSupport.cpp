/*
 * Starts the runtime for each instance test, loads the two fixture modules into its database and
 * counts log lines. The search path has to be added before the modules can be found by name.
 */
#include "tests/mdl/wrapper/InstanceTestSupport.h"

#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "tests/support/TestPaths.h"

#include <algorithm>

void InstanceFixture::SetUp()
{
    using namespace Zelk::IRay;
    ASSERT_TRUE(runtime.started());
    IRayContext* sdk = runtime.context();
    context = sdk;
    ASSERT_EQ(sdk->getMdlConfiguration()->add_mdl_path((VornikTest::dataDir() + "/mdl/instances").c_str()), 0);
    const mi::base::Handle<mi::neuraylib::IMdl_impexp_api> impexp(
        sdk->getImpexpApi()->get_interface<mi::neuraylib::IMdl_impexp_api>());
    ASSERT_TRUE(impexp);
    TransactionGuard transaction = TransactionGuard::ofCurrentScope(sdk);
    for (const char* module : {"::inst::graphs", "::inst::other"})
        ASSERT_GE(impexp->load_module(transaction.get(), module), 0) << module;
    // Assigning an empty guard lets go of the loading transaction here instead of at the end of
    // SetUp, before the module manager looks the modules up.
    transaction = TransactionGuard();
    // The module manager lists the modules it has handed out.
    for (const char* module : {"mdl::inst::graphs", "mdl::inst::other"})
        ASSERT_TRUE(sdk->getMDLModuleMgr()->getModule(module)) << module;
}

long InstanceFixture::logged(const std::string& text) const
{
    const auto texts = runtime.log->texts();
    return std::count(texts.begin(), texts.end(), text);
}
