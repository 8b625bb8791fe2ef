#pragma once
// Source positions, severities and the messages the front end reports for one module.

#include <string>
#include <vector>

namespace mdlrt::lang {

// A place in an MDL source; lines and columns count from 1.
struct SourcePos {
    int line = 0;
    int column = 0;
};

// Whether `a` comes before `b` in the source.
inline bool before(SourcePos a, SourcePos b)
{
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

enum class Severity { Error = 1, Warning = 2, Info = 3 };

// Errors reported for one module before reading or checking it stops: a damaged or hostile
// file must not produce one message per byte.
constexpr int MaxErrorsPerModule = 100;
constexpr const char* TooManyErrors = "too many errors, the rest of the module is skipped";

// Message categories; the numbers match the execution-context message kinds.
enum class MessageKind { CompilerCore = 0, ImportExport = 4 };

struct Diagnostic {
    Severity severity = Severity::Error;
    MessageKind kind = MessageKind::CompilerCore;
    std::string file;
    SourcePos pos;
    std::string message;

    // "file(line,col): message", or just the message when there is no position.
    std::string text() const;
};

// Collects the messages of one operation in order.
class Diagnostics {
public:
    void error(const std::string& file, SourcePos pos, const std::string& message,
               MessageKind kind = MessageKind::CompilerCore);
    void warning(const std::string& file, SourcePos pos, const std::string& message);
    void add(Diagnostic d);

    bool hasErrors() const { return m_errorCount > 0; }
    int errorCount() const { return m_errorCount; }
    const std::vector<Diagnostic>& all() const { return m_items; }
    void clear();
    // Drops the messages after the first `count` (those of a pass whose result is discarded).
    void truncate(std::size_t count);

private:
    std::vector<Diagnostic> m_items;
    int m_errorCount = 0;
};

} // namespace mdlrt::lang
