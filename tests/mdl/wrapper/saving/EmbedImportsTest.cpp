// The import embedding step of the module saver: modules of the scope are replaced by their
// text, recursively and once each, their definitions renamed; other imports stay.
#include "mdl/wrapper/saving/MDLModuleSaver.h"
#include "mdl/wrapper/saving/PostProcessEmbedImports.h"
#include "tests/mdl/wrapper/ExportTestSupport.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <vector>

namespace {

using namespace Zelk::IRay;

// Each test builds its small MDL tree on disk, loads it, and then hands the step a list of text
// lines as a saver would; the path, context and loading helpers are inherited.
class EmbedImportsTest : public StudioExportFixture
{
protected:
    // An ASSERT in here only leaves this helper, so a caller goes on after a failed open. The file
    // is closed when the QFile goes out of scope, so its text is on disk before a module is loaded
    // from it.
    void write(const std::string& relative, const std::string& text)
    {
        QDir().mkpath(QFileInfo(QString::fromStdString(path(relative))).absolutePath());
        QFile file(QString::fromStdString(path(relative)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.c_str());
    }

    // mine::a imports mine::b; other::c lies outside the scope "mdl::mine".
    void SetUp() override
    {
        StudioExportFixture::SetUp();
        // A definition counts as used when another one names it after its own first line.
        write("modules/mine/a.mdl", "mdl 1.7;\nimport ::mine::b::*;\nexport float fa()\n    = ::mine::b::fb();\n"
                                    "export float unused_a()\n    = 1.0;\n");
        // Version 1.6, like the saved text, so the 1.7 expected at the top of the result can only
        // come from a.
        write("modules/mine/b.mdl", "mdl 1.6;\nexport float fb()\n    = 2.0;\n");
        write("modules/other/c.mdl", "mdl 1.6;\nexport float fc() = 3.0;\n");
        addSearchPath(path("modules"));
        // ::mine::b is not loaded by name: it comes in through a's import.
        ASSERT_TRUE(load("::mine::a"));
        ASSERT_TRUE(load("::other::c"));
    }
};

TEST_F(EmbedImportsTest, ScopeModulesAreEmbeddedOnceAndRenamed)
{
    PostProcessEmbedImports step(context, "mdl::mine");
    // ::mine::b is reached twice, by its own import line and through a, which is what could embed
    // it a second time.
    const std::list<std::string> saved{"mdl 1.6;", "import ::mine::a::*;", "import ::other::c::*;", "import ::mine::b::*;",
                                       "export float f()", "    = ::mine::a::fa() + ::other::c::fc() + ::mine::b::fb();"};
    const std::list<std::string> result = step.process(path("out.mdl"), saved);
    EXPECT_EQ(step.error(), "");
    const std::vector<std::string> lines(result.begin(), result.end());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "mdl 1.7;") << "the highest version";
    // Whole lines are compared, so a name that only occurs inside a longer line is not counted.
    const auto count = [&](const std::string& text) { return std::count(lines.begin(), lines.end(), text); };
    EXPECT_EQ(count("import ::other::c::*;"), 1);
    EXPECT_EQ(count("import ::mine::a::*;") + count("import ::mine::b::*;"), 0);
    EXPECT_EQ(count("// Import of mdl::mine::a"), 1);
    EXPECT_EQ(count("// Import of mdl::mine::b"), 1) << "b is embedded once, inside a";
    const std::string text = [&] {
        std::string joined;
        for (const std::string& line : lines)
            joined += line + "\n";
        return joined;
    }();
    EXPECT_NE(text.find("    = mdl_mine_a_0_fa() + ::other::c::fc() + mdl_mine_b_0_fb();"), std::string::npos) << text;
    EXPECT_NE(text.find("export float mdl_mine_a_0_fa()"), std::string::npos) << text;
    // The four spaces and the equals sign tie the match to the body of a's function; in f the same
    // call follows a plus sign.
    EXPECT_NE(text.find("    = mdl_mine_b_0_fb();"), std::string::npos) << "a's call of b follows the rename\n" << text;
    // One for fa and one for fb.
    EXPECT_EQ(count("\t::anno::hidden()"), 2) << "the embedded functions are hidden\n" << text;
    EXPECT_EQ(text.find("unused_a"), std::string::npos) << "nothing uses it\n" << text;
}

TEST_F(EmbedImportsTest, ASaverWithEmbeddingRunsTheStepLast)
{
    MDLModuleSaver saver(context, true);
    // Calling back() on an empty list is undefined, so this check has to end the test.
    ASSERT_FALSE(saver.postProcesses[1].empty());
    EXPECT_EQ(saver.postProcesses[1].back()->getName(), "EmbedImports");
    MDLModuleSaver plain(context, false);
    for (const auto& list : plain.postProcesses)
        for (const auto& step : list)
            EXPECT_NE(step->getName(), "EmbedImports");
}

// A module of the scope whose source cannot be read fails the step, naming the module; the
// text stays as it was.
TEST_F(EmbedImportsTest, AnUnreadableScopeModuleFailsTheStep)
{
    write("modules/mine/d.mdl", "mdl 1.6;\nexport float fd()\n    = 4.0;\n");
    ASSERT_TRUE(load("::mine::d"));
    // Removed only after loading: the module is then known to the context while its source is
    // gone.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(path("modules/mine/d.mdl"))));
    PostProcessEmbedImports step(context, "mdl::mine");
    const std::list<std::string> saved{"mdl 1.6;", "import ::mine::d::*;", "export float f()", "    = ::mine::d::fd();"};
    EXPECT_EQ(step.process(path("out.mdl"), saved), saved);
    EXPECT_EQ(step.error(), "the source of the imported module '::mine::d' cannot be read");
}

} // namespace
