/*
 * Reports reading progress as a fraction of the input size, measured once at construction. Each
 * update compares the reader's offset with the next threshold, which starts at 0 so that the first
 * call reports.
 */
#include "core/xml/XmlReadProgress.h"

#include "core/progress/ProgressCB.h"

#include <QIODevice>
#include <QXmlStreamReader>

#include <algorithm>

namespace Zelk::Core {

namespace {
constexpr int64_t kSingleStepLimit = 0x100000;
constexpr int64_t kReportCount = 20;
} // namespace

XmlReadProgress::XmlReadProgress(ProgressCB* callback, QXmlStreamReader& reader)
    : m_reader(&reader)
    , m_callback(callback)
{
    if (m_callback == nullptr || reader.device() == nullptr)
        return;
    m_total = reader.device()->size();
    // A 1000-byte input has thresholds 0 and 1000; one of 2097152 bytes has a step of 104857.
    m_step = m_total <= kSingleStepLimit ? m_total : m_total / kReportCount;
}

void XmlReadProgress::update()
{
    // A step below 1 stands for a missing callback, a missing device or an empty input.
    if (m_step < 1)
        return;
    const int64_t offset = m_reader->characterOffset();
    if (offset < m_next)
        return;
    // A read that crosses several thresholds gives one report.
    while (m_next <= offset)
        m_next += m_step;
    m_callback->setProgress(std::min(1.0f, float(offset) / float(m_total)));
}

} // namespace Zelk::Core
