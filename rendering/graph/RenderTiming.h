#pragma once
// Whether graph renders collect engine timings: the setting "session/graph/timinginfo".

namespace Dyx::DataRendering {

// Whether graph renders collect engine timings: the integer setting
// "session/graph/timinginfo", 0 (off), 1 or 2 (on, no difference). A stored value above 2
// reads as 0; negative values are kept.

// The mode as read on the first call in this process; later changes of the setting are not
// seen.
int& timingInfoMode();

// One mode with its reading and writing.
class TimingInfoSetting
{
public:
    void read();
    // Stores the mode and the setting; nothing happens when the mode is the one held.
    void write(int mode);
    int mode() const { return m_mode; }

private:
    int m_mode = 0;
};

} // namespace Dyx::DataRendering
