#pragma once
// Writes a module of the runtime's database as an ".mdl" or MDLE file, atomically, with its resources.

#include "core/progress/ProgressCB.h"

#include <array>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {

class Context;
class Definition;
class DefinitionInstance;
class FunctionCall;
class MaterialInstance;
class MDLModule;

// Writes a module of the runtime's database as an ".mdl" file: exported with its resources
// into a fresh ".temp_<pid>[_n]" folder beside the destination, its text passed through two lists
// of post-process steps, then copied over the destination folder. The temporary folder is
// removed on every path, so an existing target is replaced only by a complete file.
class MDLModuleSaver
{
public:
    // One text rewrite of the exported module. Steps of other libraries derive from it and
    // are appended to a list between construction and save.
    class PostProcess
    {
    public:
        virtual ~PostProcess() = default;
        // path: the exported module file; lines: its text without line ends, handed over so
        // that a step rewrites the one copy of a large module in place.
        virtual std::list<std::string> process(const std::string& path, std::list<std::string> lines) = 0;
        virtual std::string getName() const = 0;
        // After process: why the save must fail (empty: it need not).
        virtual std::string error() const { return {}; }
    };

    using PostProcessList = std::vector<std::shared_ptr<PostProcess>>;

    // List 0: NotExportableAnnotations, CleanAnnotations, MoveTextures; list 1:
    // RemoveEmptyAnnotationsBlock, RemoveUnusedImports, then with embedImports EmbedImports (the "::zelk" imports
    // replaced by the modules' text). A step's error fails the save with one error line.
    MDLModuleSaver(Context* context, bool embedImports);

    // False on failure, with the reason in failure(); the compiler's messages of a module that
    // does not export are logged as they come.
    [[nodiscard]] bool save(const std::shared_ptr<MDLModule>& module, const std::string& path);
    // Hears the fraction of a save or MDLE export done, when set: of a save, the export (which
    // encodes the textures, one after another) fills the first nine tenths, each post-process
    // step and the writing their shares of the last; of an MDLE export, the runtime's report.
    Core::ProgressCB* progress = nullptr;

    // An MDLE file of one material: prototype given as an instance, a definition or a
    // database name. False on failure, with the reason (the runtime's messages) in failure().
    [[nodiscard]] bool exportMDLE(const std::shared_ptr<DefinitionInstance>& prototype, const std::string& path);
    [[nodiscard]] bool exportMDLE(const std::shared_ptr<FunctionCall>& prototype, const std::string& path);
    [[nodiscard]] bool exportMDLE(const std::shared_ptr<Definition>& prototype, const std::string& path);
    [[nodiscard]] bool exportMDLE(const Definition& prototype, const std::string& path);
    [[nodiscard]] bool exportMDLE(const std::shared_ptr<MaterialInstance>& prototype, const std::string& path);
    [[nodiscard]] bool exportMDLE(const std::string& prototypeDBName, const std::string& path);

    // Why the last save or MDLE export failed.
    const std::string& failure() const { return failureText; }

    std::array<PostProcessList, 2> postProcesses;

private:
    [[nodiscard]] bool refuse(std::string reason);

    Context* context;
    bool embedImports;
    std::string failureText;
};

// The destination's file name inside a new folder ".temp_<pid>" (or ".temp_<pid>_<n>" when
// that name is taken) beside the destination, after the folders of that form left by saves
// that no longer run were removed; empty when the folder cannot be made.
// reason (if given) gets the system's reason when no folder can be made.
[[nodiscard]] std::string generateTemporaryFilePath(const std::string& path, std::string* reason = nullptr);

} // namespace Zelk::IRay
