#pragma once
// Progress reports from an XML stream reader's position in its input.

#include <cstdint>

class QXmlStreamReader;

namespace Zelk::Core {

class ProgressCB;

// Turns the position of an XML stream reader in its input into progress reports.
// About twenty reports over a large input; small inputs report at the first call
// and then only once they are read through.
class XmlReadProgress
{
public:
    XmlReadProgress(ProgressCB* callback, QXmlStreamReader& reader);

    void update();

    int64_t total() const { return m_total; }
    int64_t step() const { return m_step; }
    int64_t next() const { return m_next; }

private:
    QXmlStreamReader* m_reader;
    ProgressCB* m_callback;
    int64_t m_total = 0;
    int64_t m_step = 0;
    int64_t m_next = 0;
};

} // namespace Zelk::Core
