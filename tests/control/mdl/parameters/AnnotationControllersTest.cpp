/*
 * Exercises the annotation controllers of one MDL graph, from the list down to single parameters
 * and array items. Edits go in through a controller or straight into the stored MDLAnnotationList,
 * and the tests then read the result back through the controllers, which have to follow both
 * routes. Undo steps are collected with takeSteps(), which empties the record, so a step count
 * covers what happened since the previous call. Several tests run a table of cases on the same
 * list, where a case starts from the state the one before it left.
 */
#include "tests/control/mdl/MDLControlTestSupport.h"

#include "data/modification/ModificationContext.h"
#include "control/mdl/parameters/MDLAnnotationController.h"
#include "control/mdl/parameters/MDLAnnotationListController.h"
#include "control/mdl/parameters/MDLAnnotationParamController.h"
#include "mdl/wrapper/values/MDLData.h"
#include "control/module/UndoableModification.h"

#include <functional>

using namespace Dyx::MDLDataControl;
using namespace Dyx::MDLData::Content;

namespace MDLControlTest {
namespace {

class AnnotationControllersTest : public MDLControlFixture
{
protected:
    void SetUp() override
    {
        MDLControlFixture::SetUp();
        // This one resource holds both the "annotations" graph used here and the "arrays" graph
        // that the range test needs later.
        ASSERT_TRUE(loadControls(QStringLiteral("arrays.qlm")));
        MDLGraphController* controller = mdlController("annotations");
        ASSERT_TRUE(controller);
        list = controller->getAnnotationListController();
        ASSERT_TRUE(list);
        // Drops whatever set-up recorded, so that the step counts in the tests cover their own
        // edits alone.
        takeSteps();
    }

    // Gives the first match, or null when there is none. With several authors in the list this is
    // the one stored first.
    std::shared_ptr<MDLAnnotationController> find(const std::string& signature) const
    {
        const auto found = list->findAnnotations(signature);
        return found.empty() ? nullptr : found.front();
    }
    std::vector<std::string> signatures() const
    {
        std::vector<std::string> result;
        for (const auto& controller : list->getAnnotationControllers())
            result.push_back(controller->getSignature());
        return result;
    }
    // A missing parameter and a parameter without a value both read as "(none)", so a failed
    // lookup shows up as a text mismatch instead of a null access.
    static std::string text(const std::shared_ptr<MDLAnnotationParamController>& parameter)
    {
        const auto value = parameter ? parameter->createIRayData() : nullptr;
        return value ? value->toString() : "(none)";
    }

    // The bar goes between texts and not after them, which keeps empty entries visible: {"x", ""}
    // gives "x|", while {"x"} gives "x".
    static std::string joined(const QList<std::string>& texts)
    {
        std::string result;
        for (qsizetype i = 0; i < texts.size(); ++i)
            result += (i ? "|" : "") + texts[i];
        return result;
    }

    std::shared_ptr<MDLAnnotationListController> list;
};

TEST_F(AnnotationControllersTest, OneControllerPerAnnotationFollowingTheList)
{
    // The stored five, then the three standard ones the graph lacked.
    EXPECT_EQ(signatures(), (std::vector<std::string>{"mdl::anno::hidden()", "mdl::anno::in_group(string,string,string)",
                                                      "mdl::anno::key_words(string[])", "mdl::anno::author(string)",
                                                      "mdl::anno::soft_range(int,int)", "mdl::anno::hard_range(int,int)",
                                                      "mdl::anno::description(string)",
                                                      "mdl::anno::display_name(string)",
                                                      "mdl::anno::copyright_notice(string)"}));
    const auto hidden = find("::anno::hidden()");
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->getParameterControllers().empty());
    EXPECT_FALSE(hidden->getParameterController(""));
    EXPECT_FALSE(hidden->getValue());
    EXPECT_FALSE(hidden->setValue(Zelk::IRay::MDLString::create("x")));
    // Found by name whatever the parameter list and prefix.
    ASSERT_TRUE(find("mdl::anno::soft_range(float,float)"));
    EXPECT_EQ(find("mdl::anno::soft_range(float,float)")->getSignature(), "mdl::anno::soft_range(int,int)");
    EXPECT_EQ(find("::anno::author(string)")->getValue()->toString(), "me");
    EXPECT_EQ(list->findAnnotations("mdl::anno::no_such()").size(), 0u);

    // A move keeps each controller and reorders the vector; one signal per message.
    const auto changed = countEmissions(list.get(), &MDLAnnotationListController::signalListChanged);
    // Held across the move, so the pointer comparison below proves that the controller was kept
    // and not rebuilt.
    const auto author = find("::anno::author(string)");
    MDLAnnotationList* stored = list->getAnnotationList().get();
    // The last argument is an offset, not a target index: author moves from 3 to 3 - 3 = 0, which
    // pushes hidden from 0 to 1.
    Dyx::ModuleDataControl::modifyUndoable([&](Zelk::Data::ModificationContext& context) { stored->move(context, 3, -3); },
                                           QStringLiteral("move"));
    EXPECT_EQ(*changed, 1);
    EXPECT_EQ(list->getAnnotationControllers().front(), author);
    EXPECT_EQ(list->getAnnotationControllers().at(1), hidden);

    // Removal is one undoable step; a controller from elsewhere removes nothing.
    list->removeAnnotation(std::make_shared<MDLAnnotationController>(MDLAnnotationController::AnnotationBox(stored->itemAt(1))));
    EXPECT_TRUE(takeSteps().size() == 1u) << "only the move";
    list->removeAnnotation(author);
    std::vector<Step> steps = takeSteps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].name, QStringLiteral("Remove MDL annotation"));
    EXPECT_FALSE(find("::anno::author(string)"));
    EXPECT_EQ(list->getAnnotationControllers().size(), stored->size());
    steps[0].undo();
    // Looked up afresh after the undo. The test does not require the old controller object to come
    // back, just the annotation and its value.
    ASSERT_TRUE(find("::anno::author(string)"));
    EXPECT_EQ(find("::anno::author(string)")->getValue()->toString(), "me");
}

TEST_F(AnnotationControllersTest, ParametersAreEditableAndUndoable)
{
    const auto group = find("mdl::anno::in_group(string,string,string)");
    ASSERT_TRUE(group);
    ASSERT_EQ(group->getParameterControllers().size(), 3u);
    const auto subgroup = group->getParameterController("subgroup");
    ASSERT_EQ(subgroup, group->getParameterControllers().at(1));
    // Counts the signal of the annotation, not of the parameter: an edit of a parameter has to be
    // passed on to the annotation that holds it.
    const auto modified = countEmissions(group.get(), &MDLAnnotationController::parametersModified);
    ASSERT_TRUE(subgroup->setValue(Zelk::IRay::MDLString::create("new"), false));
    EXPECT_EQ(*modified, 1);
    EXPECT_EQ(text(subgroup), "new");
    std::vector<Step> steps = takeSteps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].name, QStringLiteral("Change MDL node value"));
    steps[0].undo();
    EXPECT_EQ(text(subgroup), "s");
    // The undo changes the stored value too, so it is announced like the edit and brings the count
    // from 1 to 2.
    EXPECT_EQ(*modified, 2);

    // The annotation's own value is its first parameter's.
    ASSERT_TRUE(group->setValue(Zelk::IRay::MDLString::create("top")));
    EXPECT_EQ(group->getValue()->toString(), "top");
    EXPECT_EQ(takeSteps().size(), 1u);
    // Editing one annotation tells no other.
    const auto author = find("::anno::author(string)");
    const auto authorModified = countEmissions(author.get(), &MDLAnnotationController::parametersModified);
    ASSERT_TRUE(group->setValue(Zelk::IRay::MDLString::create("again")));
    EXPECT_EQ(*authorModified, 0);
}

// Runs a chain of edits in which a bound that is set pulls the other bounds along. The bound just
// written wins, and the rest give way until min <= max holds in both ranges and the soft range
// lies inside the hard one. The corrections must join the step of the edit that caused them, or
// one undo would leave the ranges half restored.
TEST_F(AnnotationControllersTest, SoftRangeStaysInsideHardRangeInTheSameUndoStep)
{
    const auto soft = find("mdl::anno::soft_range(float,float)");
    const auto hard = find("mdl::anno::hard_range(float,float)");
    ASSERT_TRUE(soft && hard);
    // Reads as "soft min, soft max / hard min, hard max". It fetches the parameters again on each
    // call, so it shows the present state.
    const auto bounds = [&] {
        return text(soft->getParameterController("min")) + " " + text(soft->getParameterController("max")) + " / "
               + text(hard->getParameterController("min")) + " " + text(hard->getParameterController("max"));
    };
    ASSERT_EQ(bounds(), "0 1 / 0 10");
    struct Case
    {
        const char* what;
        std::shared_ptr<MDLAnnotationController> annotation;
        std::string bound;
        int value;
        std::string after;
    };
    // The order matters, as a case builds on the previous result. Setting soft max 20 on "0 1 / 0
    // 10" lifts the hard max to 20. Hard max 5 then cuts the soft max to 5. Soft min 7 exceeds
    // that 5, so the soft range becomes 7 7 and the hard max follows to 7. Later, hard max 1 is
    // below the hard min 3, so both hard bounds become 1 and the soft range is clamped to 1 1.
    const std::vector<Case> cases = {
        {"the hard range widens to the soft max", soft, "max", 20, "0 20 / 0 20"},
        {"the soft range shrinks into the hard max", hard, "max", 5, "0 5 / 0 5"},
        {"a soft min above the max collapses the range, then widens the hard one", soft, "min", 7, "7 7 / 0 7"},
        {"a hard min above the soft min raises it", hard, "min", 3, "7 7 / 3 7"},
        {"a hard max below its min collapses onto it and clamps the soft range", hard, "max", 1, "1 1 / 1 1"},
        {"nothing to correct", soft, "min", 1, "1 1 / 1 1"},
    };
    for (const Case& c : cases) {
        const std::string before = bounds();
        ASSERT_TRUE(c.annotation->getParameterController(c.bound)->setValue(Zelk::IRay::MDLInteger::create(c.value), false))
            << c.what;
        EXPECT_EQ(bounds(), c.after) << c.what;
        const std::vector<Step> steps = takeSteps();
        // When the bounds did not change, there is no difference that an undo could show, so
        // neither the step count nor the undo is checked.
        if (before == c.after)
            continue;
        ASSERT_EQ(steps.size(), 1u) << c.what;
        steps[0].undo();
        EXPECT_EQ(bounds(), before) << c.what << ": undone in one step";
        // Besides being checked itself, the redo puts back the state that the next case expects to
        // start from.
        steps[0].redo();
        EXPECT_EQ(bounds(), c.after) << c.what;
    }
}

TEST_F(AnnotationControllersTest, ParameterNavigationAndTheEnclosingAnnotation)
{
    const auto words = find("::anno::key_words(string[])")->getParameterController("words");
    ASSERT_TRUE(words);
    const auto items = words->getChildControllers();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(text(items[0]), "red");
    // A negative index counts from the end. With two items, -1 is the second and -2 would be the
    // first, so -3 is out of range just as 2 is.
    EXPECT_EQ(text(words->getChildController(-1)), "blue");
    EXPECT_FALSE(words->getChildController(2));
    EXPECT_FALSE(words->getChildController(-3));
    EXPECT_NE(words->getChildController(0), words->getChildController(0)) << "a new controller per call";
    // Since child controllers are made per call, the parent is compared by the operand it wraps;
    // comparing controller pointers would tell nothing.
    EXPECT_EQ(items[1]->getParentController()->getOperand().get(), words->getOperand().get());
    // The parameter itself is the top level: its parent is null, not the annotation that owns it.
    EXPECT_FALSE(words->getParentController());
    EXPECT_TRUE(items[0]->getChildControllers().empty());
    EXPECT_EQ(items[1]->getAnnotationDBName(), "mdl::anno::key_words(string[])");

    // A path stored without the prefix gets it; a deleted annotation gives nothing.
    const auto author = find("::anno::author(string)");
    const auto name = author->getParameterController("name");
    EXPECT_EQ(name->getAnnotationDBName(), "mdl::anno::author(string)");
    // The author and name controllers stay alive through the shared pointers held here, although
    // their annotation has left the list. They must answer with null or empty text from then on.
    list->removeAnnotation(author);
    takeSteps();
    EXPECT_FALSE(author->getAnnotation());
    EXPECT_EQ(name->getAnnotationDBName(), "");
    EXPECT_EQ(author->getSignature(), "");
}

TEST_F(AnnotationControllersTest, StandardAnnotationsReadByMeaning)
{
    using Texts = QList<std::string>;
    EXPECT_EQ(list->getAuthors(), Texts{"me"});
    EXPECT_TRUE(list->getContributors().isEmpty());
    // The empty subsubgroup is left out.
    EXPECT_EQ(list->getInGroup(), (Texts{"g", "s"}));
    EXPECT_EQ(list->getKeywords(), (Texts{"red", "blue"}));
    EXPECT_TRUE(list->isHidden());
    // A description annotation does exist, since standard ones are added when lacking, but its
    // text is empty. The usage below reads as empty because no such annotation is stored.
    EXPECT_EQ(list->getDescription(), QString());
    EXPECT_EQ(list->getUsage(), "");
    EXPECT_FALSE(list->getUsageAnnotation());
    EXPECT_EQ(list->getGammaType(), 0);
    EXPECT_FALSE(list->isVisibleByDefault());
    // In this class true asks for the hard range and false for the soft one: 0 is the soft
    // minimum, 10 the hard maximum.
    ASSERT_TRUE(list->getRangeMin(false) && list->getRangeMax(true));
    EXPECT_EQ(list->getRangeMin(false)->toString(), "0");
    EXPECT_EQ(list->getRangeMax(true)->toString(), "10");
    EXPECT_EQ(list->getSoftRangeAnnotation()->getSignature(), "mdl::anno::soft_range(int,int)");
}

// Setting the authors reuses what is there before it adds anything. The list holds "me", so {"a",
// "b", "c"} rewrites that annotation to "a" and appends two new ones for "b" and "c".
TEST_F(AnnotationControllersTest, AuthorsFollowTheGivenListInOneStep)
{
    const auto first = list->getAuthorAnnotations().at(0);
    list->setAuthors({"a", "b", "c"});
    EXPECT_EQ(list->getAuthors(), (QList<std::string>{"a", "b", "c"}));
    // The same controller as before the call, now with another value, which shows that the first
    // author was rewritten in place.
    EXPECT_EQ(list->getAuthorAnnotations().at(0), first);
    // The new ones at the end of the list.
    EXPECT_EQ(signatures().back(), "mdl::anno::author(string)");
    std::vector<Step> steps = takeSteps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].name, QStringLiteral("Set Author"));
    // One undo has to take back both kinds of change, the rewritten text and the two added
    // annotations.
    steps[0].undo();
    EXPECT_EQ(list->getAuthors(), QList<std::string>{"me"});
    steps[0].redo();
    EXPECT_EQ(list->getAuthors(), (QList<std::string>{"a", "b", "c"}));

    // None: every author goes, the others keep their order.
    list->setAuthors({});
    EXPECT_TRUE(list->getAuthorAnnotations().empty());
    EXPECT_EQ(signatures(), (std::vector<std::string>{"mdl::anno::hidden()", "mdl::anno::in_group(string,string,string)",
                                                      "mdl::anno::key_words(string[])", "mdl::anno::soft_range(int,int)",
                                                      "mdl::anno::hard_range(int,int)", "mdl::anno::description(string)",
                                                      "mdl::anno::display_name(string)",
                                                      "mdl::anno::copyright_notice(string)"}));
}

// Checks setters through one table: the step name, the call, a matching getter as text, and the
// expected text. Getters returning lists or flags are turned into strings so that one comparison
// serves them all.
TEST_F(AnnotationControllersTest, StandardSettersWriteOneUndoStepEach)
{
    struct Case
    {
        const char* step;
        std::function<void()> set;
        std::function<std::string()> read;
        std::string expected;
    };
    // The lambdas run later, in the loop, and in this order. The second group case depends on it:
    // "z" replaces only the first text of the "a|b|c" written just before, giving "z|b|c".
    const std::vector<Case> cases = {
        {"Set Description", [&] { list->setDescription(QStringLiteral("About")); },
         [&] { return list->getDescription().toStdString(); }, "About"},
        {"Set Display Name", [&] { list->setDisplayName(QStringLiteral("Shown")); },
         [&] { return list->getDisplayName().toStdString(); }, "Shown"},
        {"Set Copyright Notice", [&] { list->setCopyrightNotice("(c) us"); }, [&] { return list->getCopyrightNotice(); },
         "(c) us"},
        {"Set Keywords", [&] { list->setKeywords({"x", ""}); },
         [&] { return joined(list->getKeywords()); }, "x|"},
        // The stored list is a string[2]: more words take the new size with them.
        {"Set Keywords", [&] { list->setKeywords({"x", "y", "z"}); },
         [&] { return joined(list->getKeywords()); }, "x|y|z"},
        // At most three groups; one text leaves the others as they were.
        {"Set In Group", [&] { list->setInGroup({"a", "b", "c", "d"}); },
         [&] { return joined(list->getInGroup()); }, "a|b|c"},
        {"Set In Group", [&] { list->setInGroup({"z"}); }, [&] { return joined(list->getInGroup()); },
         "z|b|c"},
        {"Set Sampler Usage", [&] { list->setSamplerUsage("normal"); }, [&] { return list->getUsage(); }, "normal"},
        {"Set Visible By Default Usage", [&] { list->setVisibleByDefault(true); },
         [&] { return std::string(list->isVisibleByDefault() ? "yes" : "no"); }, "yes"},
        {"Set Hidden", [&] { list->setHidden(false); }, [&] { return std::string(list->isHidden() ? "yes" : "no"); },
         "no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Read at the start of the case, so the undo is compared with what the previous case left,
        // not with the loaded file.
        const std::string before = c.read();
        c.set();
        EXPECT_EQ(c.read(), c.expected);
        std::vector<Step> steps = takeSteps();
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].name, QString::fromLatin1(c.step));
        steps[0].undo();
        EXPECT_EQ(c.read(), before);
        // Leaves the new value in place for the cases that follow.
        steps[0].redo();
        EXPECT_EQ(c.read(), c.expected);
    }
    // Nothing to remove: no change.
    const std::size_t count = list->getAnnotationControllers().size();
    // The last case above already removed the hidden annotation, so this call finds none.
    list->setHidden(false);
    EXPECT_EQ(list->getAnnotationControllers().size(), count);
}

// A mode that is not a gamma mode is refused before anything is written: 99 leaves neither a step
// nor an annotation. The accepted 2 then creates the annotation that was absent.
TEST_F(AnnotationControllersTest, GammaTypeOnlyTakesGammaModes)
{
    EXPECT_FALSE(list->setGammaType(99));
    EXPECT_TRUE(takeSteps().empty());
    EXPECT_FALSE(list->getGammaTypeAnnotation());
    EXPECT_TRUE(list->setGammaType(2));
    EXPECT_EQ(list->getGammaType(), 2);
}

TEST_F(AnnotationControllersTest, RangesAreCreatedForTheValueType)
{
    // An existing range is written whatever its type; the hard range widens to hold it.
    EXPECT_TRUE(list->setRange(false, Zelk::IRay::MDLInteger::create(2), Zelk::IRay::MDLInteger::create(20)));
    EXPECT_EQ(list->getRangeMax(false)->toString(), "20");
    EXPECT_EQ(list->getRangeMax(true)->toString(), "20");
    // A null bound makes the call fail, whether it is given alone or as one half of a pair.
    EXPECT_FALSE(list->setRangeMin(true, nullptr));
    EXPECT_FALSE(list->setRange(true, Zelk::IRay::MDLInteger::create(1), nullptr));

    // A list without ranges gets one for float values, min before max.
    MDLGraphController* controller = mdlController("arrays");
    ASSERT_TRUE(controller);
    const auto other = controller->getAnnotationListController();
    ASSERT_FALSE(other->getHardRangeAnnotation());
    EXPECT_TRUE(other->setRange(true, Zelk::IRay::MDLFloat::create(0.25f), Zelk::IRay::MDLFloat::create(0.75f)));
    const auto range = other->getHardRangeAnnotation();
    ASSERT_TRUE(range);
    // The float signature comes from the type of the values passed in. Were it fixed to int, 0.25
    // and 0.75 could not be stored as such.
    EXPECT_EQ(range->getSignature(), "mdl::anno::hard_range(float,float)");
    ASSERT_EQ(range->getParameterControllers().size(), 2u);
    EXPECT_EQ(range->getParameterControllers()[0]->getName(), "min");
    EXPECT_EQ(text(range->getParameterControllers()[0]), "0.25");
    EXPECT_EQ(text(range->getParameterControllers()[1]), "0.75");
}

} // namespace
} // namespace MDLControlTest
