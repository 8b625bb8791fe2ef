// Modules the loader lets go once their users read them elsewhere, keeping their text: they
// are checked again, from that text, only when something asks for them.

#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include "tests/platform/mdl_runtime/lang/LangTestUtil.h"

#include <gtest/gtest.h>

namespace mdlrt::lang {
namespace {

const char* const kBuilt = "mdl 1.7;\nimport ::df::*;\n"
                           "export material m(color c = color(0.5)) = material(surface: material_surface(scattering: "
                           "df::diffuse_reflection_bsdf(tint: c)));\n";
// Another module of the same name on the search path, which the set-aside one shadows.
const char* const kShadowed = "mdl 1.7;\nexport float other() { return 1.0; }\n";
const char* const kUser = "mdl 1.7;\nimport ::built::*;\nexport material u(color c = color(1.0)) = built::m(c: c);\n";

struct Loaded {
    test::InMemoryModules modules{{{"::built", kShadowed}, {"::user", kUser}}};
    int reads = 0; // how often the set-aside text was asked for

    Loaded()
    {
        EXPECT_NE(modules.loader.loadFromSource("::built", {kBuilt, {}}, modules.diags), nullptr)
            << test::messages(modules.diags);
        EXPECT_TRUE(modules.loader.setAside("::built", [this] {
            ++reads;
            return std::string(kBuilt);
        }));
    }
};

TEST(SetAsideModules, AreCheckedAgainFromTheirOwnTextWhenAskedFor)
{
    const struct {
        const char* label;
        const char* load; // the module loaded after the set-aside
    } cases[] = {
        {"a module that imports it", "::user"},
        {"a load by its name", "::built"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Loaded loaded;
        ModuleLoader& loader = loaded.modules.loader;
        EXPECT_EQ(loader.find("::built"), nullptr);
        EXPECT_TRUE(loader.exists("::built"));
        EXPECT_EQ(loaded.reads, 0) << "nothing asked for it yet";
        Diagnostics diags;
        ASSERT_NE(loader.load(c.load, diags), nullptr) << test::messages(diags);
        EXPECT_EQ(loaded.reads, 1);
        const SemanticModule* built = loader.find("::built");
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->findByDbName("mdl::built::other()"), nullptr) << "the module on the search path was read";
        ASSERT_EQ(built->materials().size(), 1u);
        EXPECT_EQ(built->materials().front()->dbName, "mdl::built::m");
        // Checked once: a second request finds it loaded.
        ASSERT_NE(loader.load("::built", diags), nullptr);
        EXPECT_EQ(loaded.reads, 1);
    }
}

TEST(SetAsideModules, ForgettingDropsTheText)
{
    Loaded loaded;
    ModuleLoader& loader = loaded.modules.loader;
    EXPECT_TRUE(loader.forget("::built"));
    EXPECT_FALSE(loader.forget("::built")) << "neither loaded nor set aside";
    Diagnostics diags;
    const SemanticModule* built = loader.load("::built", diags);
    ASSERT_NE(built, nullptr) << "the module on the search path is found again";
    EXPECT_NE(built->findByDbName("mdl::built::other()"), nullptr);
    EXPECT_EQ(loaded.reads, 0);
}

TEST(SetAsideModules, OnlyAnUnimportedLoadedModuleIsSetAside)
{
    Loaded loaded;
    ModuleLoader& loader = loaded.modules.loader;
    Diagnostics diags;
    ASSERT_NE(loader.load("::user", diags), nullptr) << test::messages(diags);
    const auto text = [] { return std::string(kBuilt); };
    const struct {
        const char* label;
        const char* module;
    } refusals[] = {
        {"imported by a loaded module", "::built"},
        {"not loaded", "::nowhere"},
        {"embedded", "::state"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.label);
        const SemanticModule* before = loader.find(r.module);
        EXPECT_FALSE(loader.setAside(r.module, text));
        EXPECT_EQ(loader.find(r.module), before);
    }
    // Its importer gone, the module may be set aside.
    EXPECT_TRUE(loader.forget("::user"));
    EXPECT_TRUE(loader.setAside("::built", text));
    EXPECT_EQ(loader.find("::built"), nullptr);
}

// A text that no longer checks fails the load with the loader's messages, as a file would.
TEST(SetAsideModules, ATextThatDoesNotCheckFailsTheLoad)
{
    test::InMemoryModules modules{{{"::user", kUser}}};
    ModuleLoader& loader = modules.loader;
    ASSERT_NE(loader.loadFromSource("::built", {kBuilt, {}}, modules.diags), nullptr);
    ASSERT_TRUE(loader.setAside("::built", [] { return std::string(); }));
    Diagnostics diags;
    EXPECT_EQ(loader.load("::user", diags), nullptr);
    EXPECT_NE(test::messages(diags).find("module '::built' could not be loaded"), std::string::npos)
        << test::messages(diags);
}

} // namespace
} // namespace mdlrt::lang
