/*
 * Prepares a started runtime with the modules that the export tests work on and gives them short
 * ways to definitions, instances, written files and log entries. SetUp has to run first, because
 * it stores the context the lookups use and loads the modules they search.
 */
#include "tests/mdl/wrapper/ExportTestSupport.h"

#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/definitions/MaterialDefinitionMgr.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "tests/support/TestPaths.h"

#include <QFile>

#include <algorithm>

void StudioExportFixture::SetUp()
{
    ASSERT_TRUE(runtime.started());
    ASSERT_TRUE(folder.isValid());
    context = runtime.context();
    // Both folders must be known before the loop below, as modules are found by name through the
    // search paths.
    addSearchPath(VornikTest::dataDir() + "/mdl_export/mdl");
    addSearchPath(VornikTest::dataDir() + "/../../resources/view3d/iray");
    for (const char* module : {"::studio", "::zelk::base::core", "::zelk::base::annotations"})
        ASSERT_TRUE(load(module)) << module;
}

void StudioExportFixture::addSearchPath(const std::string& path)
{
    ASSERT_EQ(runtime.context()->getMdlConfiguration()->add_mdl_path(path.c_str()), 0) << path;
}

bool StudioExportFixture::load(const std::string& module)
{
    // The guard must outlive the load call that uses its transaction. An empty guard counts as a
    // failed load.
    Zelk::IRay::TransactionGuard transaction = Zelk::IRay::TransactionGuard::ofCurrentScope(runtime.context());
    return transaction && runtime.context()->getImpexpApi()->load_module(transaction.get(), module.c_str()) >= 0;
}

// Materials are tried first; a name that is no material is looked up as a function signature.
std::shared_ptr<Zelk::IRay::Definition> StudioExportFixture::definition(const std::string& dbName)
{
    if (auto material = Zelk::IRay::MaterialDefinitionMgr(context).getMaterialDefinition(dbName))
        return material;
    return Zelk::IRay::FunctionDefinitionMgr(context).getFunctionDefinitionBySignature(dbName);
}

std::shared_ptr<Zelk::IRay::DefinitionInstance> StudioExportFixture::instance(const std::string& dbName)
{
    return Zelk::IRay::DefinitionInstance::create(context, definition(dbName));
}

std::string StudioExportFixture::readText(const std::string& relative) const
{
    // A file that cannot be opened gives "<missing>", which keeps it distinct from an empty file.
    QFile file(QString::fromStdString(path(relative)));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
}

bool StudioExportFixture::logged(const std::string& text) const
{
    // Kept in a local so that both iterators come from the same list. An entry must equal the text
    // as a whole; containing it is not enough.
    const auto texts = runtime.log->texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}
