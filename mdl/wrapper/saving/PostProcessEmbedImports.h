#pragma once
// Makes a saved module stand alone by embedding the modules of one scope it imports.

#include "mdl/wrapper/saving/MDLModuleSaver.h"

#include <string>

namespace Zelk::IRay {

// Makes a saved module stand alone towards the modules of one scope ("mdl::zelk"): each
// import of a module of the scope is replaced by that module's own text (recursively, each
// module once), fenced by banners, its definitions renamed "<module with _>_0_<name>" in its
// text and in the text that imports it; then the version and import statements are merged,
// embedded definitions nothing uses are dropped and embedded functions and materials are
// marked "::anno::hidden()". Imports of other modules stay. A module of the scope whose
// source cannot be read leaves the text as it was and makes error() name it.
class PostProcessEmbedImports : public MDLModuleSaver::PostProcess
{
public:
    explicit PostProcessEmbedImports(Context* context, std::string scope = "mdl::zelk");

    std::list<std::string> process(const std::string& path, std::list<std::string> lines) override;
    std::string getName() const override { return "EmbedImports"; }
    std::string error() const override { return failure; }

private:
    Context* context;
    std::string scope;
    std::string failure;
};

} // namespace Zelk::IRay
