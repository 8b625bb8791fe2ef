/*
 * Owns the logger and the managers of the MDL side and takes them through init(), start(), stop()
 * and uninit(). The path manager exists between start() and stop(), the others between init() and
 * uninit(); start() uses the module manager unchecked, so init() has to come first.
 */
#include "mdl/sdk/Context.h"

#include "mdl/sdk/Database.h"
#include "mdl/sdk/LogMgr.h"
#include "mdl/sdk/MDLModuleMgr.h"
#include "mdl/sdk/PathMgr.h"
#include "mdl/sdk/PluginMgr.h"
#include "mdl/sdk/TransactionGuard.h"

namespace Zelk::IRay {

namespace {

template <typename T>
void createManager(Context* context, std::shared_ptr<T>& owner, std::weak_ptr<T>& weak)
{
    owner = std::make_shared<T>(context);
    weak = owner;
}

} // namespace

Context::Context() = default;

Context::~Context() = default;

bool Context::init(std::shared_ptr<LogMgr> newLogger)
{
    logger = newLogger ? std::move(newLogger) : std::make_shared<LoggerPrivate>();
    logger->connect(this);
    createManager(this, database, databaseRef);
    createManager(this, pluginMgr, pluginMgrRef);
    createManager(this, moduleMgr, moduleMgrRef);
    return true;
}

bool Context::uninit()
{
    // Reverse order of creation; the logger goes last so that log() still has a target while the
    // managers are destroyed.
    moduleMgr.reset();
    pluginMgr.reset();
    database.reset();
    logger.reset();
    return true;
}

bool Context::start()
{
    createManager(this, pathMgr, pathMgrRef);
    moduleMgr->loadStandardModules();
    return true;
}

bool Context::stop()
{
    if (moduleMgr)
        moduleMgr->clear();
    pathMgr.reset();
    return true;
}

TransactionGuard Context::createTransaction()
{
    // Listeners of the signal run before the guard for this transaction is made.
    ++transactionTimeStamp;
    emit signalTransactionTimeStampChanged();
    return TransactionGuard::ofCurrentScope(this);
}

void Context::log(const std::string& text, int severity) const
{
    if (logger)
        logger->log(text.c_str(), nullptr, severity);
}

} // namespace Zelk::IRay
