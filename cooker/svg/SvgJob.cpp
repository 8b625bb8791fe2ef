/*
 * Appends a job's messages in order, with errors also marking it failed, and reports an output
 * target's position, 0 without a stream.
 */
#include "cooker/svg/SvgJob.h"

#include "cooker/writers/BinaryStream.h"

namespace Zelk::Cooker::Detail::Svg {

void SvgJob::error(const std::string& text)
{
    messages.push_back({1, text});
    failed = true;
}

void SvgJob::warning(const std::string& text)
{
    messages.push_back({0, text});
}

int32_t SvgOutputTarget::position() const
{
    return stream ? int32_t(stream->position()) : 0;
}

} // namespace Zelk::Cooker::Detail::Svg
