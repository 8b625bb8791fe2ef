#include "cooker/svg/SvgPipeline.h"

#include "cooker/svg/SvgContext.h"
#include "cooker/svg/SvgGeometric.h"
#include "cooker/svg/SvgGradient.h"
#include "cooker/svg/SvgRTOut.h"
#include "cooker/svg/SvgReader.h"

namespace Zelk::Cooker::Detail {

namespace Svg {

bool SvgContext::read()
{
    if (!job || !job->source)
        return false;
    return readSvgDocument(*this);
}

// Every object is prepared, whatever the earlier ones answered, so that all problems of a
// document are reported in one run.
bool SvgContext::prepare()
{
    bool ok = true;
    for (SvgGradient* gradient : gradients)
        ok = gradient->prepare(*this, *job) && ok;
    for (SvgFill* fill : fills)
        ok = fill->prepare(*this, *job) && ok;
    for (SvgStroke* stroke : strokes)
        ok = stroke->prepare(*this, *job) && ok;
    for (SvgGeometric* geometric : geometrics)
        ok = geometric->prepare(*this, *job) && ok;
    return ok;
}

bool SvgContext::emitCommands(SvgOutputTarget& target)
{
    SvgRTOut commands(*this, target);
    commands.begin();
    bool ok = true;
    for (SvgFill* fill : fills)
        ok = fill->emitCommands(commands, target) && ok;
    for (SvgStroke* stroke : strokes)
        ok = stroke->emitCommands(commands, target) && ok;
    for (SvgGeometric* geometric : geometrics)
        ok = geometric->emitCommands(commands, target) && ok;
    commands.end();
    return ok;
}

} // namespace Svg

bool cookSvgResource(TypedWriter& stream, QIODevice* source, const SvgCookSettings& settings,
    std::vector<Svg::SvgMessage>* messages)
{
    Svg::SvgJob job;
    job.source = source;
    job.flatteningStep = settings.flatteningStep;
    job.greyscale = settings.greyscale;
    job.documentName = settings.documentName;
    Svg::SvgOutputTarget target;
    target.stream = &stream;
    target.colourEnabled = settings.mask ? 0 : 1;
    {
        Svg::SvgContext context(&job);
        // A refused document (beyond the reader's limits, not well-formed) gets no command
        // list at all.
        if (context.read() || !job.refused) {
            // Preparing says each failure in the job (job.failed, read below), all of a document's
            // in one run; emitting has no failure of its own (a paint it cannot express is black).
            (void)context.prepare();
            (void)context.emitCommands(target);
        }
    }
    if (messages)
        messages->insert(messages->end(), job.messages.begin(), job.messages.end());
    return !job.failed;
}

} // namespace Zelk::Cooker::Detail
