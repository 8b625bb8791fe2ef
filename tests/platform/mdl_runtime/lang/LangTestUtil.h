#pragma once
// What the MDL front end's tests share: diagnostics as text and modules held in memory.

#include "platform/mdl_runtime/lang/Diagnostics.h"
#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include <map>
#include <optional>
#include <string>

namespace mdlrt::lang::test {

inline std::string messages(const Diagnostics& d)
{
    std::string out;
    for (const Diagnostic& m : d.all())
        out += m.text() + "\n";
    return out;
}

// The text of the first error, "" for none.
inline std::string firstError(const Diagnostics& d)
{
    for (const Diagnostic& m : d.all())
        if (m.severity == Severity::Error)
            return m.text();
    return {};
}

using Sources = std::map<std::string, std::string>;

// A loader that finds the given module texts by name ("::a::b" in file "a/b.mdl").
class InMemoryModules {
public:
    explicit InMemoryModules(Sources sources) : m_sources(std::move(sources))
    {
        loader.addLocator([this](const std::string& name) -> std::optional<ModuleSource> {
            const auto it = m_sources.find(name);
            if (it == m_sources.end())
                return std::nullopt;
            std::string file = name.substr(2);
            for (std::size_t p = file.find("::"); p != std::string::npos; p = file.find("::"))
                file.replace(p, 2, "/");
            return ModuleSource{it->second, file + ".mdl"};
        });
        // The modules lie in no folder: the files their resources name are taken as there.
        loader.setResourceFinder([](const std::string&, const SemanticModule&) { return true; });
    }

    ModuleLoader loader;
    Diagnostics diags;

private:
    Sources m_sources;
};

} // namespace mdlrt::lang::test
