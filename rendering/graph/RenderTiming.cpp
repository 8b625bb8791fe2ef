/*
 * Reads the timing mode once per process for timingInfoMode, while TimingInfoSetting loads and
 * stores the setting itself; neither one updates the other.
 */
#include "rendering/graph/RenderTiming.h"

#include "core/settings/ApplicationSettings.h"

namespace Dyx::DataRendering {

namespace {

const QString settingKey = QStringLiteral("session/graph/timinginfo");

int readMode()
{
    const QSharedPointer<Zelk::Core::ISettings> settings = Zelk::Core::ApplicationSettings::instance().getSettings(QString());
    if (!settings)
        return 0;
    const int mode = settings->value(settingKey, QVariant(0)).toInt();
    return mode > 2 ? 0 : mode;
}

} // namespace

int& timingInfoMode()
{
    static int mode = readMode();
    return mode;
}

void TimingInfoSetting::read()
{
    m_mode = readMode();
}

void TimingInfoSetting::write(int mode)
{
    // Call read() first: a new object holds 0, so write(0) would return here and leave a stored 2
    // in place.
    if (mode == m_mode)
        return;
    m_mode = mode;
    if (const QSharedPointer<Zelk::Core::ISettings> settings =
            Zelk::Core::ApplicationSettings::instance().getSettings(QString()))
        settings->setValue(settingKey, QVariant(mode));
}

} // namespace Dyx::DataRendering
