#pragma once
// The context of all MDL work: the logger, the managers and the count of open transactions.

#include <QObject>

#include <mi/MdlModel.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace mi::neuraylib {
class ITransaction;
}

namespace Zelk::IRay {

class Database;
class MDLValueFactory;
class FunctionDefinitionMgr;
class ImageMgr;
class LightProfileMgr;
class BSDFMeasurementMgr;
class MDLLogMgr;
class MaterialDefinitionMgr;
class MaterialInstanceMgr;
class MDLModuleMgr;
class MDLTypeEnumMgr;
class PathMgr;
class PluginMgr;
class ResourceMgr;
class TransactionGuard;
class MDLTypeBase;
class TypeMgr;

// The context of all MDL work: it owns the logger and the managers, counts the
// transactions opened through createTransaction and announces each one. The managers of
// init need no running SDK; those of start work on the SDK database and live only while
// it runs. Accessors lock a weak reference: empty outside a manager's lifetime.
class Context : public QObject
{
    Q_OBJECT

public:
    Context();
    ~Context() override;

    [[nodiscard]] virtual bool init(std::shared_ptr<MDLLogMgr> logger);
    // These cannot fail: they make or drop the managers of the runtime's life.
    virtual void uninit();
    virtual void start();
    virtual void stop();
    // The fields of the runtime's version text, in its order; a field the text lacks is the
    // version this system was built against (product, api) or empty.
    struct Versions
    {
        std::string product;
        std::string api;
        std::string third;
        std::string fourth;
    };
    // None while the runtime gives no version text.
    virtual std::optional<Versions> getVersions() const = 0;

    // A transaction of the current scope, counted and announced before it is opened.
    [[nodiscard]] TransactionGuard createTransaction();
    std::uint32_t getTransactionTimeStamp() const { return transactionTimeStamp; }

    std::shared_ptr<MDLLogMgr> getLogger() const { return logger; }
    std::shared_ptr<Database> getDatabase() const { return databaseRef.lock(); }
    std::shared_ptr<MDLValueFactory> getDataFactory() const { return dataFactoryRef.lock(); }
    std::shared_ptr<TypeMgr> getTypeMgr() const { return typeMgrRef.lock(); }
    std::shared_ptr<PluginMgr> getPluginMgr() const { return pluginMgrRef.lock(); }
    std::shared_ptr<MDLModuleMgr> getMDLModuleMgr() const { return moduleMgrRef.lock(); }
    std::shared_ptr<PathMgr> getPathMgr() const { return pathMgrRef.lock(); }
    std::shared_ptr<ResourceMgr> getResourceMgr() const { return resourceMgrRef.lock(); }
    std::shared_ptr<MaterialDefinitionMgr> getMaterialDefinitionMgr() const { return materialDefinitionMgrRef.lock(); }
    std::shared_ptr<MaterialInstanceMgr> getMaterialInstanceMgr() const { return materialInstanceMgrRef.lock(); }
    std::shared_ptr<FunctionDefinitionMgr> getFunctionDefinitionMgr() const { return functionDefinitionMgrRef.lock(); }
    std::shared_ptr<MDLTypeEnumMgr> getMDLTypeEnumMgr() const { return typeEnumMgrRef.lock(); }
    std::shared_ptr<ImageMgr> getImageMgr() const { return imageMgrRef.lock(); }
    std::shared_ptr<LightProfileMgr> getLightProfileMgr() const { return lightProfileMgrRef.lock(); }
    std::shared_ptr<BSDFMeasurementMgr> getBSDFMeasurementMgr() const { return bsdfMeasurementMgrRef.lock(); }

    // The runtime's form of a type wrapper, made by a type factory of the transaction; the
    // caller owns the one reference. Null for an empty type, no factory or a type the
    // runtime has no form of (calls, parameter references).
    [[nodiscard]] static const mi::neuraylib::IType* createSDKType(Context* context, mi::neuraylib::ITransaction* transaction,
                                                     const std::shared_ptr<MDLTypeBase>& type);
    [[nodiscard]] static const mi::neuraylib::IType* convertType(const mi::neuraylib::IType_factory* factory, const MDLTypeBase& type);

    // Expires when the context goes: holders that may outlive it test this first.
    std::weak_ptr<const void> lifetime() const { return alive; }

    // Logs through the context's logger with no category.
    void log(const std::string& text, int severity) const;

signals:
    void signalTransactionTimeStampChanged();

private:
    std::shared_ptr<const void> alive = std::make_shared<int>(0);
    std::uint32_t transactionTimeStamp = 0;
    std::shared_ptr<MaterialDefinitionMgr> materialDefinitionMgr;
    std::shared_ptr<MaterialInstanceMgr> materialInstanceMgr;
    std::shared_ptr<FunctionDefinitionMgr> functionDefinitionMgr;
    std::shared_ptr<MDLTypeEnumMgr> typeEnumMgr;
    std::shared_ptr<ImageMgr> imageMgr;
    std::shared_ptr<LightProfileMgr> lightProfileMgr;
    std::shared_ptr<BSDFMeasurementMgr> bsdfMeasurementMgr;
    std::shared_ptr<MDLLogMgr> logger;
    std::shared_ptr<MDLModuleMgr> moduleMgr;
    std::shared_ptr<TypeMgr> typeMgr;
    std::shared_ptr<MDLValueFactory> dataFactory;
    std::shared_ptr<Database> database;
    std::shared_ptr<PluginMgr> pluginMgr;
    std::shared_ptr<PathMgr> pathMgr;
    std::shared_ptr<ResourceMgr> resourceMgr;
    std::weak_ptr<MaterialDefinitionMgr> materialDefinitionMgrRef;
    std::weak_ptr<MaterialInstanceMgr> materialInstanceMgrRef;
    std::weak_ptr<FunctionDefinitionMgr> functionDefinitionMgrRef;
    std::weak_ptr<MDLTypeEnumMgr> typeEnumMgrRef;
    std::weak_ptr<ImageMgr> imageMgrRef;
    std::weak_ptr<LightProfileMgr> lightProfileMgrRef;
    std::weak_ptr<BSDFMeasurementMgr> bsdfMeasurementMgrRef;
    std::weak_ptr<MDLModuleMgr> moduleMgrRef;
    std::weak_ptr<TypeMgr> typeMgrRef;
    std::weak_ptr<MDLValueFactory> dataFactoryRef;
    std::weak_ptr<Database> databaseRef;
    std::weak_ptr<PluginMgr> pluginMgrRef;
    std::weak_ptr<PathMgr> pathMgrRef;
    std::weak_ptr<ResourceMgr> resourceMgrRef;
};

} // namespace Zelk::IRay
