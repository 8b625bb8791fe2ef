/*
 * Collects messages in the order they are added and keeps a running count of the errors among
 * them, which each change to the list must update too.
 */
#include "platform/mdl_runtime/lang/Diagnostics.h"

namespace mdlrt::lang {

// Gives "m.mdl(3,7): message", or "m.mdl: message" when the line is 0; with neither file nor line,
// the message stands alone.
std::string Diagnostic::text() const
{
    if (file.empty() && pos.line == 0)
        return message;
    std::string out = file;
    if (pos.line > 0) {
        out += '(';
        out += std::to_string(pos.line);
        out += ',';
        out += std::to_string(pos.column);
        out += ')';
    }
    out += ": ";
    out += message;
    return out;
}

void Diagnostics::error(const std::string& file, SourcePos pos, const std::string& message,
                        MessageKind kind)
{
    add(Diagnostic{Severity::Error, kind, file, pos, message});
}

void Diagnostics::warning(const std::string& file, SourcePos pos, const std::string& message)
{
    add(Diagnostic{Severity::Warning, MessageKind::CompilerCore, file, pos, message});
}

void Diagnostics::add(Diagnostic d)
{
    if (d.severity == Severity::Error)
        ++m_errorCount;
    m_items.push_back(std::move(d));
}

// Drops the newest entries until `count` remain; a count at or above the current size changes
// nothing.
void Diagnostics::truncate(std::size_t count)
{
    while (m_items.size() > count) {
        if (m_items.back().severity == Severity::Error)
            --m_errorCount;
        m_items.pop_back();
    }
}

void Diagnostics::clear()
{
    m_items.clear();
    m_errorCount = 0;
}

} // namespace mdlrt::lang
