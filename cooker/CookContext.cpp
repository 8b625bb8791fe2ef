/*
 * Sets up the context of a cook, keeps its output size and passes change notices to listeners
 * through a signal whose type is complete only here.
 */
#include "cooker/CookContext.h"

#include <boost/signals2/signal.hpp>

namespace Zelk::Cooker {

struct CookContext::Signal
{
    boost::signals2::signal<void()> signal;
};

CookContext::CookContext(int mode, QLMDataControl::DataDescAccessor* dataDescriptions,
                         const QSharedPointer<Font::FontDatabase>& fontDatabase)
    : dataDescriptions(dataDescriptions)
    , mode(mode)
    , fontDatabase(fontDatabase)
    , m_changed(std::make_unique<Signal>())
{
}

// Defined here because destroying the unique_ptr needs the complete Signal type.
CookContext::~CookContext() = default;

void CookContext::setOutputSize(int widthLog2, int heightLog2)
{
    // One negative side resets both: (-1, 10) gives 8 and 8, a 256 by 256 output, not 256 by 1024.
    if (widthLog2 < 0 || heightLog2 < 0) {
        outputSize[0] = outputSize[1] = 8;
        return;
    }
    outputSize[0] = widthLog2;
    outputSize[1] = heightLog2;
}

boost::signals2::connection CookContext::connectChanged(std::function<void()> listener)
{
    return m_changed->signal.connect(std::move(listener));
}

void CookContext::notifyChanged()
{
    m_changed->signal();
}

} // namespace Zelk::Cooker
