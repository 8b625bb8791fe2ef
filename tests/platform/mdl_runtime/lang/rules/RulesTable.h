#pragma once

// The rules the MDL 1.7 text states about what a module may be, one row a rule: a module that
// breaks the rule and one that keeps it, each judged by our checker and by the independent
// compiler beside the checkout (../shared/mdl-reference/mdl-check). README.md says how a row is
// read and where a new one goes.
#include "platform/mdl_runtime/lang/ContainerLocators.h"
#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include "tests/support/ScratchFolder.h"
#include "tests/support/SharedInputs.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace mdlrt::lang::rules {

// How a judge departs from the text's verdict on a row's modules.
enum class Verdict {
    Text,            // refuses the breaking module, accepts the keeping one
    AcceptsBreaking, // takes the breaking module
    RefusesKeeping,  // refuses the keeping module
    Unsteady,        // the compiler's only: its verdict changes from run to run (the note says where)
    Warns,           // takes the breaking module with a warning, as the text asks, and the keeping one without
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

// How an archive row's breaking archive lays out its members.
enum class Layout {
    Sound,              // the archive marker, then the MANIFEST first and stored, then the module
    NoManifest,         // the module alone
    ManifestSecond,     // the module first
    ManifestCompressed, // the MANIFEST deflated
    NoMarker,           // the ZIP without the archive marker
    HeaderBlock,        // as Sound, with the 16-byte header block other tools write between marker and ZIP
    BeyondHeaderBlock,  // as Sound, the MANIFEST 32 bytes after the marker
};

// A rule on the archives modules are read from (24): "m.mdr" at the top of the search root holds
// the module "::m" (m.mdl), a MANIFEST and the further `members`. The breaking archive has the
// breaking manifest laid out as `layout` (and `breakingModule` in place of the module, when there
// is one), the keeping one the keeping manifest laid out as `keepsLayout`. Judged as a Rule's
// modules.
struct ArchiveRule
{
    const char* section;
    const char* name;
    const char* rule;
    const char* breaks; // the MANIFEST of the breaking archive
    const char* keeps;  // the MANIFEST of the keeping archive
    const char* refusal;
    Layout layout = Layout::Sound;
    Verdict ours = Verdict::Text;
    Verdict compiler = Verdict::Text;
    const char* note = "";
    const char* module = "mdl 1.7;\nexport float f() { return 1.0; }\n";
    std::map<std::string, std::string> members = {}; // stored after the module, by member name
    const char* breakingModule = nullptr;
    Layout keepsLayout = Layout::Sound;
};

inline void PrintTo(const ArchiveRule& rule, std::ostream* out)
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

// The ZIP `bytes` with `gap` bytes before its first member: its central directory's offsets and
// that of the directory moved by the gap (a ZIP of libzip: no ZIP64 records, no comment).
inline std::string withGap(const std::string& bytes, uint32_t gap)
{
    std::string zip = std::string(gap, '\0') + bytes;
    const auto at32 = [&](std::size_t at) -> char* { return zip.data() + gap + at; };
    const auto add = [&](std::size_t at) {
        uint32_t value = 0;
        std::memcpy(&value, at32(at), 4); // little-endian, as x86-64 and the ZIP
        value += gap;
        std::memcpy(at32(at), &value, 4);
    };
    const std::size_t end = bytes.size() - 22;
    uint16_t count = 0;
    uint32_t directory = 0;
    std::memcpy(&count, at32(end + 10), 2);
    std::memcpy(&directory, at32(end + 16), 4);
    add(end + 16);
    for (std::size_t at = directory; count-- > 0;) {
        add(at + 42);
        uint16_t lengths[3];
        std::memcpy(lengths, at32(at + 28), 6);
        at += 46 + std::size_t(lengths[0]) + lengths[1] + lengths[2];
    }
    return zip;
}

// A search root holding "m.mdr" with the manifest, the module and the row's members, laid out as
// `layout`.
inline std::filesystem::path writeArchiveRoot(const ArchiveRule& rule, const char* manifest, const char* module,
                                              Layout layout, const std::string& name)
{
    const std::filesystem::path root = VornikTest::scratchFolder() / name;
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const std::filesystem::path zipFile = root / "m.zip";
    int error = 0;
    zip_t* zip = zip_open(zipFile.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // The bytes stay where they are until the ZIP is closed.
    const auto add = [&](const std::string& member, std::string_view text, bool stored) {
        zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
        const zip_int64_t index = zip_file_add(zip, member.c_str(), source, 0);
        zip_set_file_compression(zip, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    };
    if (layout == Layout::ManifestSecond)
        add("m.mdl", module, true);
    if (layout != Layout::NoManifest)
        add("MANIFEST", manifest, layout != Layout::ManifestCompressed);
    if (layout != Layout::ManifestSecond)
        add("m.mdl", module, true);
    for (const auto& [member, content] : rule.members)
        add(member, content, true);
    zip_close(zip);
    std::ifstream in(zipFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint32_t gap = layout == Layout::HeaderBlock ? 16 : layout == Layout::BeyondHeaderBlock ? 32 : 0;
    std::ofstream(root / "m.mdr", std::ios::binary)
        << (layout == Layout::NoMarker ? std::string() : std::string("MDR\0\0\1\0\0", 8)) << withGap(bytes, gap);
    std::filesystem::remove(zipFile);
    return root;
}

// "ok", or the first error; `warnings` gets the warnings.
inline std::string oursOn(const std::filesystem::path& root, std::string& warnings)
{
    ModuleLoader loader;
    loader.setSearchPaths({root.string()});
    addArchiveLocators(loader); // as the program reads a search root
    Diagnostics diags;
    const SemanticModule* m = loader.load("::m", diags);
    for (const Diagnostic& d : diags.all())
        if (d.severity == Severity::Warning)
            warnings += d.text() + "\n";
    for (const Diagnostic& d : diags.all())
        if (d.severity == Severity::Error)
            return d.text();
    return m ? "ok" : "not loaded, without an error";
}

// Started for both modules of a row at once: each call takes most of a second.
class CompilerRun {
public:
    // With `warnings`, its warnings too.
    CompilerRun(const std::filesystem::path& root, bool warnings)
    {
        const std::string command = VornikTest::sharedPath("mdl-reference/mdl-check") + (warnings ? " -w '" : " '") +
                                    root.string() + "' ::m 2>&1";
        m_pipe = ::popen(command.c_str(), "r");
    }
    CompilerRun(const CompilerRun&) = delete;
    CompilerRun& operator=(const CompilerRun&) = delete;
    ~CompilerRun()
    {
        if (m_pipe)
            ::pclose(m_pipe);
    }

    // "ok", or the compiler's error lines; `warnings` gets its warning lines.
    std::string verdict(std::string& warnings)
    {
        if (!m_pipe)
            return "mdl-check did not start";
        std::string output;
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_pipe)) > 0;)
            output.append(buffer, n);
        const int status = ::pclose(m_pipe);
        m_pipe = nullptr;
        std::string rest;
        for (std::size_t start = 0, end; start < output.size(); start = end + 1) {
            end = std::min(output.find('\n', start), output.size());
            const std::string line = output.substr(start, end - start);
            (line.find(": Warning ") != std::string::npos ? warnings : rest) += line + "\n";
        }
        return status == 0 && rest == "ok\n" ? "ok" : output.empty() ? "refused without a message" : output;
    }

private:
    FILE* m_pipe = nullptr;
};

// Whether a judge is expected to accept the module, given how it departs from the text.
inline bool expectAccepted(bool breaking, Verdict judge)
{
    return breaking ? judge == Verdict::AcceptsBreaking || judge == Verdict::Warns : judge != Verdict::RefusesKeeping;
}

} // namespace detail

namespace detail {

// The verdicts of both judges on the keeping root and, when there is one, the breaking root.
inline void judgeRoots(const std::filesystem::path& keeping, const std::filesystem::path& breaking, const char* refusal,
                       Verdict ours, Verdict compiler)
{
    const bool warns = compiler == Verdict::Warns;
    CompilerRun keepingRun(keeping, warns);
    std::optional<CompilerRun> breakingRun;
    if (!breaking.empty())
        breakingRun.emplace(breaking, warns);

    std::string oursWarned, compilerWarned;
    const std::string oursKeeping = oursOn(keeping, oursWarned);
    EXPECT_EQ(oursKeeping == "ok", expectAccepted(false, ours)) << "our verdict on the keeping module: " << oursKeeping;
    if (ours == Verdict::Warns) {
        EXPECT_EQ(oursWarned, "") << "our warnings on the keeping module";
    }
    const std::string compilerKeeping = keepingRun.verdict(compilerWarned);
    if (compiler != Verdict::Unsteady) {
        EXPECT_EQ(compilerKeeping == "ok", expectAccepted(false, compiler))
            << "the compiler's verdict on the keeping module: " << compilerKeeping;
    }
    if (warns) {
        EXPECT_EQ(compilerWarned, "") << "the compiler's warnings on the keeping module";
    }
    if (!breaking.empty()) {
        oursWarned.clear();
        compilerWarned.clear();
        const std::string oursBreaking = oursOn(breaking, oursWarned);
        EXPECT_EQ(oursBreaking == "ok", expectAccepted(true, ours))
            << "our verdict on the breaking module: " << oursBreaking;
        if (!expectAccepted(true, ours)) {
            EXPECT_STRNE(refusal, "") << "a row names the rule its breaking module is refused for";
            EXPECT_NE(oursBreaking.find(refusal), std::string::npos)
                << "our checker refuses the breaking module for another rule";
        }
        if (ours == Verdict::Warns) {
            EXPECT_NE(oursWarned.find(refusal), std::string::npos) << "our warning names the rule: " << oursWarned;
        }
        const std::string compilerBreaking = breakingRun->verdict(compilerWarned);
        if (compiler != Verdict::Unsteady) {
            EXPECT_EQ(compilerBreaking == "ok", expectAccepted(true, compiler))
                << "the compiler's verdict on the breaking module: " << compilerBreaking;
        }
        if (warns) {
            EXPECT_NE(compilerWarned, "") << "the compiler warns about the breaking module";
        }
    }
    std::filesystem::remove_all(keeping);
    if (!breaking.empty())
        std::filesystem::remove_all(breaking);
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
    detail::judgeRoots(detail::writeRoot(rule, rule.keeps, name + "-keeps"),
                       rule.breaks ? detail::writeRoot(rule, rule.breaks, name + "-breaks") : std::filesystem::path(),
                       rule.refusal, rule.ours, rule.compiler);
}

inline void judge(const ArchiveRule& rule, const std::string& name)
{
    VORNIK_NEED_SHARED("mdl-reference/mdl-check", "independent MDL compiler");
    detail::judgeRoots(detail::writeArchiveRoot(rule, rule.keeps, rule.module, rule.keepsLayout, name + "-keeps"),
                       detail::writeArchiveRoot(rule, rule.breaks,
                                                rule.breakingModule ? rule.breakingModule : rule.module, rule.layout,
                                                name + "-breaks"),
                       rule.refusal, rule.ours, rule.compiler);
}

} // namespace mdlrt::lang::rules

// One test a row, so that the compiler's calls of all rows run side by side.
#define MDL_RULES_TABLE(Suite, rows)                                                                                   \
    class Suite : public testing::TestWithParam<std::decay_t<decltype(rows[0])>>                                       \
    {};                                                                                                                \
    TEST_P(Suite, HoldsAsTheTextStatesIt)                                                                              \
    {                                                                                                                  \
        mdlrt::lang::rules::judge(GetParam(), #Suite + std::string("-") +                                              \
                                                  testing::UnitTest::GetInstance()->current_test_info()->name());      \
    }                                                                                                                  \
    INSTANTIATE_TEST_SUITE_P(                                                                                          \
        Rules, Suite, testing::ValuesIn(rows),                                                                         \
        [](const testing::TestParamInfo<std::decay_t<decltype(rows[0])>>& info) {                                      \
            std::string name = "s" +                                                                                   \
                               std::string(info.param.section).substr(0, std::string(info.param.section).find(' ')) +  \
                               "_" + info.param.name;                                                                  \
            for (char& c : name)                                                                                       \
                if (!std::isalnum(static_cast<unsigned char>(c)))                                                      \
                    c = '_';                                                                                           \
            return name;                                                                                               \
        })
