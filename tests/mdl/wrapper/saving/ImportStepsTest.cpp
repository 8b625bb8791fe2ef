#include "mdl/wrapper/saving/MDLModuleSaverSteps.h"

#include <gtest/gtest.h>

namespace {

using namespace Zelk::IRay;
using Lines = std::list<std::string>;

// The saved module imports each module once: a repeated line goes, and so does a single
// import of a module that a kept wildcard imports whole; wildcards dropped as unused cover
// nothing, and a wildcard covers its own module only, not the modules below it.
TEST(ImportStepsTest, EachModuleImportedOnce)
{
    const auto step = createRemoveUnusedImportsStep();
    EXPECT_EQ(step->getName(), "RemoveUnusedImports");
    const std::string body = "export material m() [[ ::anno::description(\"d\") ]] = ::a::b::f(::a::g());";
    struct Case {
        const char* what;
        Lines input;
        Lines expected;
    };
    const Case cases[] = {
        {"a restored wildcard covers the printed single imports",
         {"mdl 1.7;", "import ::anno::*;", "", "import ::anno::description;", "import ::anno::display_name;",
          "import ::a::g;", "import ::a::b::f;", "", body},
         {"mdl 1.7;", "import ::anno::*;", "", "import ::a::g;", "import ::a::b::f;", "", body}},
        {"a wildcard covers its own module, not a module below it",
         {"mdl 1.7;", "import ::a::*;", "import ::a::g;", "import ::a::b::f;", body},
         {"mdl 1.7;", "import ::a::*;", "import ::a::b::f;", body}},
        {"a repeated wildcard stays once and still covers",
         {"mdl 1.7;", "import ::a::*;", "import ::a::g;", "import ::a::*;", body},
         {"mdl 1.7;", "import ::a::*;", body}},
        {"an unused wildcard goes and covers nothing",
         {"mdl 1.7;", "import ::tex::*;", "import ::tex::gamma_mode;", body},
         {"mdl 1.7;", "import ::tex::gamma_mode;", body}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(step->process("/unused/m.mdl", c.input), c.expected) << c.what;
}

} // namespace
