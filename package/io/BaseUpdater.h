#pragma once
// The common base of format and package updaters: the version, the minimum version and flags.

#include "package/io/ReadingExtensions.h"

#include <QObject>

namespace Zelk::QLMDataControl {

// Common base of format updaters (I = IDataFormatUpdater) and package updaters
// (I = IPackageUpdater): the version, the minimum version and the flags.
template <class I>
class BaseUpdater : public QObject, public I
{
public:
    enum Flag : uint8_t {
        // formatVersion() reports the updater's version.
        SetsFormatVersion = 1,
    };

    BaseUpdater(Core::Version version, uint8_t flags)
        : m_version(version)
        , m_flags(flags)
    {
    }
    BaseUpdater(Core::Version version, Core::Version minimumVersion, uint8_t flags)
        : m_version(version)
        , m_minimumVersion(minimumVersion)
        , m_flags(flags)
    {
    }

    Core::Version formatVersion() const override { return (m_flags & SetsFormatVersion) ? m_version : Core::Version(); }
    Core::Version version() const override { return m_version; }
    Core::Version minimumVersion() const override { return m_minimumVersion; }

private:
    Core::Version m_version;
    Core::Version m_minimumVersion;
    uint8_t m_flags;
};

} // namespace Zelk::QLMDataControl
