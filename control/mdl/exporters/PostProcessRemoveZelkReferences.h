#pragma once
// A text rewrite of a saved module that drops its need for our own base and annotation modules.

#include "mdl/wrapper/saving/MDLModuleSaver.h"

namespace Dyx::MDLDataControl {

// A text rewrite of a saved module, so that it no longer needs "::zelk::base::core" or
// "::zelk::base::annotations": material-root calls become plain material constructors,
// the root's import goes once no call is left, and every import and annotation line of the
// annotation module is dropped (with the comma before a following "]]"). Parses no MDL.
class PostProcessRemoveZelkReferences : public Zelk::IRay::MDLModuleSaver::PostProcess
{
public:
    std::list<std::string> process(const std::string& path, std::list<std::string> lines) override;
    std::string getName() const override;
};

} // namespace Dyx::MDLDataControl
