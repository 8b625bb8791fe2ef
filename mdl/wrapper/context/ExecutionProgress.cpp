/*
 * Wraps a progress of the program in a runtime callback and scales what is reported: with an end
 * of 0.5, a report of 0.4 sets 0.2.
 */
#include "mdl/wrapper/context/ExecutionProgress.h"

#include <mi/MdlRuntime.h>

namespace Zelk::IRay {

namespace {

class ProgressRelay final : public mi::base::Interface_implement<mi::neuraylib::IProgress_callback>
{
public:
    ProgressRelay(Core::ProgressCB& target, float end) : target(target), end(end) {}
    void progress(mi::Float32 done) override { target.setProgress(end * done); }

private:
    // Held by reference, so the progress must outlive the calls made with the execution context.
    Core::ProgressCB& target;
    float end;
};

} // namespace

void relayProgress(mi::neuraylib::IMdl_execution_context& executionContext, Core::ProgressCB* progress, float end)
{
    if (progress)
        executionContext.set_option("progress_callback", mi::base::make_handle(new ProgressRelay(*progress, end)).get());
}

} // namespace Zelk::IRay
