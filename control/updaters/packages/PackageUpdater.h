#pragma once
// Base of the package updaters: each works in the reading pass of its record.

#include "package/io/BaseUpdater.h"
#include "package/io/UpdaterRegistrations.h"

namespace Zelk::QLMDataControl {

// Base of the package updaters: the reader calls each one in both passes; it works in the
// pass of its record and lets the other pass through.
class PackageUpdater : public BaseUpdater<IPackageUpdater>
{
public:
    explicit PackageUpdater(const UpdaterRecord& record);

    uint8_t options() const override { return m_options; }
    Stage stage() const { return m_stage; }
    bool update(Stage stage, QLMData::Content::Package* package, const QString& url,
                const QSharedPointer<Core::Msg>& message, Core::ProgressCB* progress) const override;

protected:
    // The work of the updater's own pass; false fails the read. message may be null.
    virtual bool updatePackage(QLMData::Content::Package* package, const QString& url,
                               const QSharedPointer<Core::Msg>& message, Core::ProgressCB* progress) const = 0;

private:
    uint8_t m_options;
    Stage m_stage;
};

} // namespace Zelk::QLMDataControl
