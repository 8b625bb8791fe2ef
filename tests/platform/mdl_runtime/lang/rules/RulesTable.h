#pragma once

// The rules the MDL 1.7 text states about what a module may be, one row a rule: a module that
// breaks the rule and one that keeps it, each judged by our checker and by the independent
// compiler beside the checkout (../shared/mdl-reference/mdl-check). README.md says how a row is
// read and where a new one goes.
#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include "tests/support/ScratchFolder.h"
#include "tests/support/SharedInputs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace mdlrt::lang::rules {

// How a judge departs from the text's verdict on a row's modules.
enum class Verdict {
    Text,            // refuses the breaking module, accepts the keeping one
    AcceptsBreaking, // takes the breaking module
    RefusesKeeping,  // refuses the keeping module
    Unsteady,        // the compiler's only: its verdict changes from run to run (the note says where)
};

struct Rule {
    const char* section; // of the MDL 1.7 text that states the rule
    const char* name;    // short, unique in its table: the test's name beside the section
    const char* rule;    // in our words
    // The module "::m": a text without a version line is MDL 1.7. Neither: the note names the
    // test that judges the rule (a container's layout), or the rule is one of run time.
    const char* breaks;
    const char* keeps;
    // What our checker's first error on the breaking module says: the rule it refuses it for, so
    // that a module refused for another reason does not hold the row.
    const char* refusal = "";
    Verdict ours = Verdict::Text;     // a known disagreement of our checker keeps its row failing if it changes
    Verdict compiler = Verdict::Text; // where it departs, the text decides: the note says why
    const char* note = "";
    // Further files of the search root: "::a::b" is the module a/b.mdl, any other name a file.
    std::map<std::string, std::string> files = {};
    bool runTime = false; // a rule on what a run does, which no verdict on a module shows
    // Where neither the text nor the compiler decides: a choice of what this runtime reads (the
    // note says which).
    bool scopeDecision = false;
};

// A row is shown by its section and rule in test names' failure messages.
inline void PrintTo(const Rule& rule, std::ostream* out)
{
    *out << rule.section << ": " << rule.rule;
}

namespace detail {

inline std::string moduleText(const char* text)
{
    const std::string t = text;
    return t.rfind("mdl ", 0) == 0 ? t : "mdl 1.7;\n" + t;
}

// A search root holding "::m" with the text and the row's further files.
inline std::filesystem::path writeRoot(const Rule& rule, const char* text, const std::string& name)
{
    const std::filesystem::path root = VornikTest::scratchFolder() / name;
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::map<std::string, std::string> files = rule.files;
    files["::m"] = text;
    for (const auto& [file, content] : files) {
        std::string path = file;
        if (path.rfind("::", 0) == 0) {
            path = path.substr(2);
            for (std::size_t p = path.find("::"); p != std::string::npos; p = path.find("::"))
                path.replace(p, 2, "/");
            path += ".mdl";
        }
        const std::filesystem::path target = root / path;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << (file.rfind("::", 0) == 0 ? moduleText(content.c_str()) : content);
    }
    return root;
}

inline std::string oursOn(const std::filesystem::path& root)
{
    ModuleLoader loader;
    loader.setSearchPaths({root.string()});
    Diagnostics diags;
    const SemanticModule* m = loader.load("::m", diags);
    for (const Diagnostic& d : diags.all())
        if (d.severity == Severity::Error)
            return d.text();
    return m ? "ok" : "not loaded, without an error";
}

// Started for both modules of a row at once: each call takes most of a second.
class CompilerRun {
public:
    explicit CompilerRun(const std::filesystem::path& root)
    {
        const std::string command = VornikTest::sharedPath("mdl-reference/mdl-check") + " '" + root.string() + "' ::m 2>&1";
        m_pipe = ::popen(command.c_str(), "r");
    }
    CompilerRun(const CompilerRun&) = delete;
    CompilerRun& operator=(const CompilerRun&) = delete;
    ~CompilerRun()
    {
        if (m_pipe)
            ::pclose(m_pipe);
    }

    // "ok", or the compiler's error lines.
    std::string verdict()
    {
        if (!m_pipe)
            return "mdl-check did not start";
        std::string output;
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_pipe)) > 0;)
            output.append(buffer, n);
        const int status = ::pclose(m_pipe);
        m_pipe = nullptr;
        return status == 0 && output == "ok\n" ? "ok" : output.empty() ? "refused without a message" : output;
    }

private:
    FILE* m_pipe = nullptr;
};

// Whether a judge is expected to accept the module, given how it departs from the text.
inline bool expectAccepted(bool breaking, Verdict judge)
{
    return breaking ? judge == Verdict::AcceptsBreaking : judge != Verdict::RefusesKeeping;
}

} // namespace detail

inline void judge(const Rule& rule, const std::string& name)
{
    if (rule.runTime) {
        EXPECT_EQ(rule.breaks, nullptr) << "a run-time rule has no modules";
        return;
    }
    if (!rule.keeps && !rule.breaks) {
        EXPECT_STRNE(rule.note, "") << "a row without modules names where the rule is judged";
        return;
    }
    ASSERT_NE(rule.keeps, nullptr) << "a row shows the rule by a module that keeps it";
    VORNIK_NEED_SHARED("mdl-reference/mdl-check", "independent MDL compiler");
    const std::filesystem::path keeping = detail::writeRoot(rule, rule.keeps, name + "-keeps");
    const std::filesystem::path breaking = rule.breaks ? detail::writeRoot(rule, rule.breaks, name + "-breaks") : std::filesystem::path();
    detail::CompilerRun keepingRun(keeping);
    std::optional<detail::CompilerRun> breakingRun;
    if (rule.breaks)
        breakingRun.emplace(breaking);

    const std::string oursKeeping = detail::oursOn(keeping);
    EXPECT_EQ(oursKeeping == "ok", detail::expectAccepted(false, rule.ours)) << "our verdict on the keeping module: " << oursKeeping;
    const std::string compilerKeeping = keepingRun.verdict();
    if (rule.compiler != Verdict::Unsteady) {
        EXPECT_EQ(compilerKeeping == "ok", detail::expectAccepted(false, rule.compiler))
            << "the compiler's verdict on the keeping module: " << compilerKeeping;
    }
    if (rule.breaks) {
        const std::string oursBreaking = detail::oursOn(breaking);
        EXPECT_EQ(oursBreaking == "ok", detail::expectAccepted(true, rule.ours)) << "our verdict on the breaking module: " << oursBreaking;
        if (!detail::expectAccepted(true, rule.ours)) {
            EXPECT_STRNE(rule.refusal, "") << "a row names the rule its breaking module is refused for";
            EXPECT_NE(oursBreaking.find(rule.refusal), std::string::npos) << "our checker refuses the breaking module for another rule";
        }
        const std::string compilerBreaking = breakingRun->verdict();
        if (rule.compiler != Verdict::Unsteady) {
            EXPECT_EQ(compilerBreaking == "ok", detail::expectAccepted(true, rule.compiler))
                << "the compiler's verdict on the breaking module: " << compilerBreaking;
        }
    }
    std::filesystem::remove_all(keeping);
    if (rule.breaks)
        std::filesystem::remove_all(breaking);
}

} // namespace mdlrt::lang::rules

// One test a row, so that the compiler's calls of all rows run side by side.
#define MDL_RULES_TABLE(Suite, rows)                                                                                   \
    class Suite : public testing::TestWithParam<mdlrt::lang::rules::Rule>                                            \
    {                                                                                                                  \
    };                                                                                                                 \
    TEST_P(Suite, HoldsAsTheTextStatesIt)                                                                              \
    {                                                                                                                  \
        mdlrt::lang::rules::judge(GetParam(), #Suite + std::string("-") + testing::UnitTest::GetInstance()->current_test_info()->name()); \
    }                                                                                                                  \
    INSTANTIATE_TEST_SUITE_P(Rules, Suite, testing::ValuesIn(rows), [](const testing::TestParamInfo<mdlrt::lang::rules::Rule>& info) { \
        std::string name = "s" + std::string(info.param.section).substr(0, std::string(info.param.section).find(' ')) + "_" + info.param.name; \
        for (char& c : name)                                                                                           \
            if (!std::isalnum(static_cast<unsigned char>(c)))                                                          \
                c = '_';                                                                                               \
        return name;                                                                                                   \
    })
