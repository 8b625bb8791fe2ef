#pragma once
// Receives the progress of a running operation as a fraction from 0 to 1.

namespace Zelk::Core {

// Receives the progress of a running operation as a fraction from 0 to 1.
class ProgressCB
{
public:
    virtual ~ProgressCB() = default;
    virtual void setProgress(float fraction) = 0;
};

} // namespace Zelk::Core
