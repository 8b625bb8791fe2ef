#pragma once
// The one-line description of an engine back end's version record.

#include <QString>
#include <QtGlobal>

struct QuelmVersion_;

namespace Vornik {

// The fields of an engine back end's version record that its one-line description uses.
struct EngineVersionFields
{
    const char* name = nullptr;
    quint32 major = 0;
    quint32 minor = 0;
    quint32 patch = 0;
    const char* label = nullptr;
    quint32 commit = 0;
};

// "(<name>) <major>.<minor>.<patch>[-<label>] commit 0x<8 hex digits>"
QString engineVersionText(const EngineVersionFields& version);
// The same for the version record an engine back end fills.
QString engineVersionText(const QuelmVersion_& record);

} // namespace Vornik
