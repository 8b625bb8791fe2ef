/*
 * Runs the text steps that clean up annotations in a saved MDL module and compares the resulting
 * lines with the expected ones. One step restores annotations hidden in base64 markers and adds
 * the imports they need, one drops empty annotations with their brackets, and one removes just
 * empty bracket pairs. Each step gets a module as a list of lines and returns a new list, so the
 * cases are plain tables of input and output.
 */
#include "mdl/wrapper/saving/MDLModuleSaverSteps.h"
#include "mdl/wrapper/TextFunctions.h"

#include <gtest/gtest.h>


namespace {

using namespace Zelk::IRay;
using Lines = std::list<std::string>;

struct StepCase
{
    // Printed when a case fails, since the line lists alone do not tell which rule was broken.
    const char* what;
    Lines input;
    Lines expected;
};

// Builds the marker that the restoring step looks for: an unused annotation whose text is "BA_"
// followed by the base64 form of the real one. Encoding hides the quotes of the real annotation,
// which would otherwise end the marker text early.
std::string hidden(const std::string& annotation)
{
    return "::anno::unused(\"BA_" + toBase64(annotation) + "\")";
}

void expectCases(MDLModuleSaver::PostProcess& step, const std::vector<StepCase>& cases)
{
    for (const StepCase& c : cases)
        EXPECT_EQ(step.process("/unused/m.mdl", c.input), c.expected) << c.what;
}

TEST(AnnotationStepsTest, HiddenAnnotationsComeBackWithTheirImports)
{
    const auto step = createNotExportableAnnotationsStep();
    EXPECT_EQ(step->getName(), "NotExportableAnnotations");
    const std::string usage = "::zelk::base::annotations::sampler_usage(\"albedo\",\"\")";
    const std::string gamma = "::zelk::base::annotations::gamma(::tex::gamma_srgb)";
    const std::string other = "::zelk::other::hint(\"x\")";
    // Imports go below the version line after a blank line, each new one above those already
    // added. The gamma case needs its own module and then tex for its argument, so tex stands
    // above it, and the module of the next annotation above both. Indentation and a trailing comma
    // outside the marker are kept.
    expectCases(*step, {
        {"no marker: unchanged, no import", {"mdl 1.7;", "", "  ::anno::description(\"d\")"},
         {"mdl 1.7;", "", "  ::anno::description(\"d\")"}},
        {"one module imported once",
         {"mdl 1.7;", "  " + hidden(usage) + ",", "  " + hidden(usage)},
         {"mdl 1.7;", "", "import ::zelk::base::annotations::*;", "  " + usage + ",", "  " + usage}},
        {"modules of arguments; later modules imported first",
         {"mdl 1.7;", hidden(gamma), hidden(other)},
         {"mdl 1.7;", "", "import ::zelk::other::*;", "import ::tex::*;", "import ::zelk::base::annotations::*;", gamma,
          other}},
        {"marker without end or payload: line dropped",
         {"mdl 1.7;", "  ::anno::unused(\"BA_abc", "  ::anno::unused(\"BA_\")", "x"}, {"mdl 1.7;", "x"}},
    });

    // The payload runs to the last marker end of its line, over a following annotation.
    const std::string payload = toBase64(usage) + "\"),::anno::description(\"d";
    // The line has two possible marker ends, one after the base64 text and one after the
    // description. The last one counts, so everything in between is handed to the decoder as one
    // payload, and the expected value is decoded from the same text.
    const Lines out = step->process("/unused/m.mdl", {"mdl 1.7;", "  ::anno::unused(\"BA_" + payload + "\")"});
    EXPECT_EQ(out.back(), "  " + fromBase64(payload));
}

TEST(AnnotationStepsTest, CleanAnnotationsDropsEmptyOnesAndTheirBrackets)
{
    const auto step = createCleanAnnotationsStep();
    EXPECT_EQ(step->getName(), "CleanAnnotations");
    // Empty annotations go first, which can leave an opening and a closing bracket on neighbouring
    // lines. That pair is then cut out, and a line with nothing but blanks left is dropped. For "
    // [[" and "  ]]," the first line disappears and the second stays as "  ,", so the comma
    // between parameters survives. An empty group before a filled one is kept, because dropping it
    // would move "c" up a level.
    expectCases(*step, {
        {"empty description with comma dropped, non-empty kept",
         {"    ::anno::description(\"\"),", "    ::anno::description(\"d\"),", "\t::anno::author(\"\")"},
         {"    ::anno::description(\"d\"),"}},
        {"every empty standard annotation",
         {"::anno::in_group(\"\")", "::anno::in_group(\"\",\"\")", "::anno::in_group(\"\",\"\",\"\")",
          "::anno::display_name(\"\")", "::anno::copyright_notice(\"\")", "::anno::key_words(string[]())", "keep"},
         {"keep"}},
        {"trailing empty groups trimmed, inner empty group kept",
         {"  ::anno::in_group(\"a\",\"\",\"\"),", "  ::anno::in_group(\"a\",\"b\",\"\")", "  ::anno::in_group(\"a\",\"\",\"c\")"},
         {"  ::anno::in_group(\"a\"),", "  ::anno::in_group(\"a\",\"b\")", "  ::anno::in_group(\"a\",\"\",\"c\")"}},
        {"block left empty loses both lines",
         {"  color tint = color(0.5)", "  [[", "    ::anno::description(\"\")", "  ]],", "  float w"},
         {"  color tint = color(0.5)", "  ,", "  float w"}},
        {"text around the brackets stays",
         {"export material m() [[", "    ::anno::display_name(\"\")", "]] = material();"},
         {"export material m() ", " = material();"}},
        {"an earlier [[ means not an opening line",
         {"a [[ b [[", "]]"}, {"a [[ b [[", "]]"}},
        {"single line", {"[["}, {"[["}},
        // After a pair, the pass goes on at the line that follows what is left of it.
        {"both lines of a pair gone: the line after them is no opening line",
         {"[[", "]]", "[[", "]]"}, {"[[", "]]"}},
        {"three such pairs: the first and the third go", {"[[", "]]", "[[", "]]", "[[", "]]"}, {"[[", "]]"}},
        {"closing line gone: the next line opens", {"a [[", "]]", "b [[", "]]"}, {"a ", "b "}},
        {"opening line gone: what is left of the closing one opens nothing", {"[[", "]] x [[", "]]"}, {" x [[", "]]"}},
        {"both lines stay: the closing one opens the next pair", {"a [[", "]] b [[", "]] c"}, {"a ", " b ", " c"}},
    });
}

TEST(AnnotationStepsTest, RemoveEmptyBlockKeepsBothLines)
{
    const auto step = createRemoveEmptyAnnotationsBlockStep();
    EXPECT_EQ(step->getName(), "RemoveEmptyAnnotationsBlock");
    // This step cuts the brackets but never the lines, so "  [[" and "  ]]" become two lines of
    // blanks, where the cleaning step above would drop both. An opening bracket on the last line
    // has no following line to pair with and stays.
    expectCases(*step, {
        {"blank lines stay", {"  [[", "  ]]", "x"}, {"  ", "  ", "x"}},
        {"text around kept", {"m() [[", "]] = material();"}, {"m() ", " = material();"}},
        {"non-empty block untouched", {"[[", "  ::anno::hidden()", "]]"}, {"[[", "  ::anno::hidden()", "]]"}},
        {"last line alone", {"x", "[["}, {"x", "[["}},
    });
}

} // namespace
