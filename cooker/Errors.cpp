/*
 * Stores the problems met while cooking, logs them and tells listeners. Both ways of adding end in
 * the same method, which keeps the list, the log and the highest level in step.
 */
#include "cooker/Errors.h"

#include "cooker/CookerLog.h"
#include "core/log/Log.h"

#include <boost/signals2/signal.hpp>

#include <algorithm>

namespace Zelk::Cooker {

struct Errors::Signal
{
    boost::signals2::signal<void()> signal;
};

Errors::Error::Error(int level, int code, QString message, Data::BaseObject* object)
    : level(level)
    , code(code)
    , message(std::move(message))
    , object(object)
{
}

Errors::Errors()
    : m_changed(std::make_unique<Signal>())
{
}

Errors::~Errors() = default;

void Errors::add(const Error& record)
{
    m_errors.push_back(record);
    // A message of several lines may end with a line break: the level closes its last line.
    m_errors.back().message = record.message.trimmed();
    // Uses the trimmed copy: "Bad size\n" at level 2 is logged as "Bad size [2]".
    cookerLog.warning(m_errors.back().message + QStringLiteral(" [") + QString::number(record.level) + QStringLiteral("]"));
    m_highestLevel = std::max(m_highestLevel, record.level);
    // Signalled last, so a listener that reads the list or the highest level already finds the new
    // record counted.
    m_changed->signal();
}

void Errors::add(int level, int code, const QString& message, Data::BaseObject* object)
{
    add(Error(level, code, message, object));
}

void Errors::clear()
{
    // Listeners are not told of a clear; they are called only when a record is added.
    m_errors.clear();
    m_highestLevel = 0;
}

boost::signals2::connection Errors::connectChanged(std::function<void()> listener)
{
    return m_changed->signal.connect(std::move(listener));
}

} // namespace Zelk::Cooker
