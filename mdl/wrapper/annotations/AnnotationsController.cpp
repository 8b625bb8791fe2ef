/*
 * Answers questions about the annotations of one block by opening a short-lived
 * AnnotationBlockRead for each query, finding an annotation by its full runtime name and
 * converting its arguments to our values. The typed getters narrow those values to a text, a
 * number or an array and give none on a mismatch. Annotations with several signatures are first
 * resolved from a name prefix to the full name. Two maps are the only state that changes after
 * construction: the annotations added by the program, and the remembered presence answers.
 * Additions affect presence checks and the name listing, but argument reads go to the block alone.
 */
#include "mdl/wrapper/annotations/AnnotationsController.h"

#include "mdl/wrapper/annotations/AnnotationLookup.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/values/MDLValuesFromSDK.h"
#include "mdl/wrapper/database/TransactionGuard.h"

#include <mi/MdlRuntime.h>

#include <cstring>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

namespace {

// These names are compared with what the runtime reports, so they start with "::" and not with the
// "mdl::" of the database form, and they must include the signature.
const char* const usageAnnotation = "::anno::usage(string)";
const char* const samplerUsageAnnotation = "::zelk::base::annotations::sampler_usage(string,string)";

// The block a controller reads inside one transaction.
class AnnotationBlockRead
{
public:
    // The kind is passed on as a plain number, so the values 0, 1 and 2 of Kind and of
    // AnnotationBlockKind must stay the same. A kind outside them leaves the block empty, and all
    // reads then find nothing.
    AnnotationBlockRead(IRayContext* context, int kind, const std::string& dbName, const std::string& parameterName)
        : transaction(TransactionGuard::ofCurrentScope(context))
    {
        if (transaction && kind >= AnnotationsController::DefinitionBlock && kind <= AnnotationsController::ParameterBlock)
            block = mi::base::Handle<const nl::IAnnotation_block>(
                getAnnotationBlock(transaction.get(), kind, dbName, parameterName));
    }

    // Zero without a block, so loops over the annotations need no null check of their own.
    mi::Size size() const { return block ? block->get_size() : 0; }
    mi::base::Handle<const nl::IAnnotation> at(mi::Size index) const
    {
        return mi::base::Handle<const nl::IAnnotation>(block ? block->get_annotation(index) : nullptr);
    }
    // The first annotation whose name equals the text, or begins with it for a prefix.
    mi::base::Handle<const nl::IAnnotation> find(const std::string& text, bool prefix = false) const
    {
        // A comparison over zero characters matches everything, so an empty prefix would return
        // the first annotation whatever it is.
        if (prefix && text.empty())
            return {};
        for (mi::Size i = 0; i < size(); ++i) {
            mi::base::Handle<const nl::IAnnotation> annotation = at(i);
            const char* name = annotation ? annotation->get_name() : nullptr;
            // For a prefix only its own length is compared: "::anno::hard_range(" checks 19
            // characters and so accepts "::anno::hard_range(float,float)". An exact search needs
            // the signature as well.
            if (name && (prefix ? std::strncmp(name, text.c_str(), text.size()) == 0 : text == name))
                return annotation;
        }
        return {};
    }
    // Reads the first annotation of that name only. When a block repeats an annotation, the later
    // ones have to be reached by index, as getUsages does.
    mi::base::Handle<const nl::IExpression_list> arguments(const std::string& name) const
    {
        const mi::base::Handle<const nl::IAnnotation> annotation = find(name);
        return mi::base::Handle<const nl::IExpression_list>(annotation ? annotation->get_arguments() : nullptr);
    }
    // Borrowed: the caller gets no reference, so the pointer should be used only while this object
    // lives.
    const nl::IAnnotation_block* get() const { return block.get(); }

private:
    // Members are destroyed in reverse order, so the block is released before the transaction
    // guard goes. Swapping the two declarations would let the block outlive its transaction.
    TransactionGuard transaction;
    mi::base::Handle<const nl::IAnnotation_block> block;
};

} // namespace

// Neither the factories nor the constructor look at the database, so a name that does not exist
// shows up only later, as empty answers.
std::shared_ptr<AnnotationsController> AnnotationsController::create(Context* const& context, const std::string& dbName)
{
    return std::make_shared<AnnotationsController>(context, DefinitionBlock, dbName);
}

std::shared_ptr<AnnotationsController> AnnotationsController::createReturnAnnotations(Context* const& context,
                                                                                     const std::string& dbName)
{
    return std::make_shared<AnnotationsController>(context, ReturnBlock, dbName);
}

std::shared_ptr<AnnotationsController> AnnotationsController::createParameterAnnotations(Context* const& context,
                                                                                        const std::string& dbName,
                                                                                        const std::string& parameterName)
{
    return std::make_shared<AnnotationsController>(context, ParameterBlock, dbName, parameterName);
}

// The context is kept as a plain pointer and not owned, so it must outlive the controller. One
// that is not an IRayContext is stored as null.
AnnotationsController::AnnotationsController(Context* owner, int blockKind, std::string name, std::string parameter)
    : context(dynamic_cast<IRayContext*>(owner)), kind(blockKind), dbName(std::move(name)),
      parameterName(std::move(parameter))
{
}

AnnotationsController::~AnnotationsController() = default;

const std::string& AnnotationsController::getDBName() const
{
    return dbName;
}

const std::string& AnnotationsController::getParameterName() const
{
    return parameterName;
}

void AnnotationsController::getAnnotationNames(std::vector<std::string>& names) const
{
    // The added names come from an unordered map, so their order among themselves is unspecified.
    // The block's names may repeat if it holds the same annotation twice.
    for (const auto& [name, added] : addedAnnotations)
        names.push_back(name);
    const AnnotationBlockRead block(context, kind, dbName, parameterName);
    for (mi::Size i = 0; i < block.size(); ++i) {
        const mi::base::Handle<const nl::IAnnotation> annotation = block.at(i);
        if (const char* name = annotation ? annotation->get_name() : nullptr)
            names.emplace_back(name);
    }
}

bool AnnotationsController::hasAnnotation(const std::string& name) const
{
    // The additions must be checked before the remembered answers: addAnnotation calls this method
    // first, which stores false for the new name, and reading that entry first would report the
    // added annotation as absent.
    if (addedAnnotations.count(name))
        return true;
    // Absence is remembered as well as presence, so a change of the block after the first question
    // about a name is not seen by this object.
    if (const auto known = presence.find(name); known != presence.end())
        return known->second;
    // The temporary read lasts until the end of this statement, so the handle is tested while the
    // transaction guard still exists and only the bool is kept. The map is written from a const
    // method without a lock, so threads sharing one controller need their own locking.
    const bool present = AnnotationBlockRead(context, kind, dbName, parameterName).find(name).is_valid_interface();
    presence.emplace(name, present);
    return present;
}

bool AnnotationsController::addAnnotation(const std::string& name)
{
    if (name.empty() || hasAnnotation(name))
        return false;
    // Starts without arguments; they follow through setAnnotationArgument under the same name.
    addedAnnotations.emplace(name, AddedAnnotation{name, {}});
    return true;
}

bool AnnotationsController::setAnnotationArgument(const std::string& name, const std::string& argumentName,
                                                  const std::shared_ptr<Data>& value)
{
    // Only additions are searched, so annotations of the block cannot be altered from here.
    const auto added = addedAnnotations.find(name);
    if (added == addedAnnotations.end())
        return false;
    // A second value for the same argument name replaces the first. The argument name is not
    // checked against the signature.
    added->second.arguments[argumentName] = value;
    return true;
}

int AnnotationsController::getAnnotationArgumentCount(const std::string& name) const
{
    // The temporary read ends with this statement; the list stays usable below through the
    // reference its handle holds.
    const mi::base::Handle<const nl::IExpression_list> arguments =
        AnnotationBlockRead(context, kind, dbName, parameterName).arguments(name);
    // Zero means either an absent annotation or one without arguments; hasAnnotation tells the two
    // apart.
    return arguments ? int(arguments->get_size()) : 0;
}

std::string AnnotationsController::getAnnotationArgumentName(const std::string& name, int index) const
{
    const mi::base::Handle<const nl::IExpression_list> arguments =
        AnnotationBlockRead(context, kind, dbName, parameterName).arguments(name);
    if (!arguments || index < 0 || mi::Size(index) >= arguments->get_size())
        return {};
    const char* argumentName = arguments->get_name(mi::Size(index));
    // A std::string must not be built from a null pointer, so a missing name becomes an empty
    // text.
    return argumentName ? argumentName : std::string();
}

std::shared_ptr<Data> AnnotationsController::getAnnotationArgument(const std::string& name, int index) const
{
    const mi::base::Handle<const nl::IExpression_list> arguments =
        AnnotationBlockRead(context, kind, dbName, parameterName).arguments(name);
    // This check covers an absent annotation, a negative index and one past the end, so the typed
    // getters can ask for any index without checking first.
    if (!arguments || index < 0 || mi::Size(index) >= arguments->get_size())
        return nullptr;
    const mi::base::Handle<const nl::IExpression> expression(arguments->get_expression(mi::Size(index)));
    return expressionToData(MDLValueFactory(context), expression.get());
}

std::shared_ptr<Data> AnnotationsController::getAnnotationArgumentByName(const std::string& name,
                                                                        const std::string& argumentName) const
{
    const mi::base::Handle<const nl::IExpression_list> arguments =
        AnnotationBlockRead(context, kind, dbName, parameterName).arguments(name);
    // A null list also gives no index, so this one check covers both an absent annotation and an
    // unknown argument, and the list can be dereferenced below.
    const std::optional<std::size_t> index = findExpressionIndex(arguments.get(), argumentName);
    if (!index)
        return nullptr;
    const mi::base::Handle<const nl::IExpression> expression(arguments->get_expression(mi::Size(*index)));
    return expressionToData(MDLValueFactory(context), expression.get());
}

// A missing argument and one of another type both give none, since the cast yields null for each.
// An empty text is still a value: the optional is set and holds "".
std::optional<std::string> AnnotationsController::getStringArgument(const std::string& name, int index) const
{
    const auto text = std::dynamic_pointer_cast<MDLString>(getAnnotationArgument(name, index));
    return text ? std::optional(text->getText()) : std::nullopt;
}

// The value must be an integer as it stands; a float argument is not rounded but gives none.
std::optional<int> AnnotationsController::getIntArgument(const std::string& name, int index) const
{
    const auto integer = std::dynamic_pointer_cast<MDLInteger>(getAnnotationArgument(name, index));
    return integer ? std::optional(integer->getValue()) : std::nullopt;
}

// This and the getters below must pass the full signature, since the search compares whole names:
// "::anno::author" without "(string)" would find nothing.
std::optional<std::string> AnnotationsController::getAuthor() const
{
    return getStringArgument("::anno::author(string)", 0);
}

std::optional<std::string> AnnotationsController::getContributor() const
{
    return getStringArgument("::anno::contributor(string)", 0);
}

std::optional<std::string> AnnotationsController::getCopyrightNotice() const
{
    return getStringArgument("::anno::copyright_notice(string)", 0);
}

std::optional<std::string> AnnotationsController::getDescription() const
{
    return getStringArgument("::anno::description(string)", 0);
}

std::optional<std::string> AnnotationsController::getDisplayName() const
{
    return getStringArgument("::anno::display_name(string)", 0);
}

std::optional<std::string> AnnotationsController::getEnableIf() const
{
    return getStringArgument("::anno::enable_if(string)", 0);
}

std::optional<std::string> AnnotationsController::getThumbnail() const
{
    return getStringArgument("::anno::thumbnail(string)", 0);
}

std::optional<int> AnnotationsController::getUiOrder() const
{
    return getIntArgument("::anno::ui_order(int)", 0);
}

std::optional<std::vector<std::string>> AnnotationsController::getKeyWords() const
{
    const auto array = std::dynamic_pointer_cast<MDLArray>(getAnnotationArgument("::anno::key_words(string[])", 0));
    if (!array)
        return std::nullopt;
    std::vector<std::string> words;
    // Elements that are not texts are skipped and the others kept, so the result can be shorter
    // than the array. An empty array gives an empty list, which differs from none.
    for (std::size_t i = 0; i < array->getCount(); ++i)
        if (const auto text = std::dynamic_pointer_cast<MDLString>(array->getComponent(i)))
            words.push_back(text->getText());
    return words;
}

// Each part is looked up separately, and the three numbers are all required. If the fourth
// argument is not a text, 1, 2, 0 gives {1, 2, 0, ""} for a version, where textRequired is false,
// but none for created and modified.
std::optional<AnnotationsController::Stamp> AnnotationsController::getStamp(const std::string& name,
                                                                            bool textRequired) const
{
    const std::optional<int> first = getIntArgument(name, 0);
    const std::optional<int> second = getIntArgument(name, 1);
    const std::optional<int> third = getIntArgument(name, 2);
    if (!first || !second || !third)
        return std::nullopt;
    std::optional<std::string> text = getStringArgument(name, 3);
    if (!text && textRequired)
        return std::nullopt;
    return Stamp{*first, *second, *third, text.value_or(std::string())};
}

std::optional<AnnotationsController::Stamp> AnnotationsController::getCreated() const
{
    return getStamp("::anno::created(int,int,int,string)", true);
}

std::optional<AnnotationsController::Stamp> AnnotationsController::getModified() const
{
    return getStamp("::anno::modified(int,int,int,string)", true);
}

std::optional<AnnotationsController::Stamp> AnnotationsController::getVersion() const
{
    return getStamp("::anno::version(int,int,int,string)", false);
}

std::optional<std::string> AnnotationsController::getUsage() const
{
    // An empty usage text still counts as found, so the sampler usage is read only when the first
    // annotation is absent or its argument is not a text.
    if (std::optional<std::string> usage = getStringArgument(usageAnnotation, 0))
        return usage;
    return getStringArgument(samplerUsageAnnotation, 0);
}

// Walks the block by index because a search by name stops at the first match. With sampler usage
// "a" placed before usage "b" this gives a, b, while getUsage prefers "b".
std::vector<std::string> AnnotationsController::getUsages() const
{
    std::vector<std::string> usages;
    // Kept as a named variable so that the transaction guard and the block last for the whole
    // loop, not for a single statement.
    const AnnotationBlockRead block(context, kind, dbName, parameterName);
    const nl::Annotation_wrapper annotations(block.get());
    for (mi::Size i = 0; i < annotations.get_annotation_count(); ++i) {
        const char* name = annotations.get_annotation_name(i);
        if (!name || (std::strcmp(name, usageAnnotation) != 0 && std::strcmp(name, samplerUsageAnnotation) != 0))
            continue;
        const mi::base::Handle<const nl::IValue> value(annotations.get_annotation_param_value(i, 0));
        const char* text = nullptr;
        // get_value returns 0 only when the value is of the requested type, so other values are
        // skipped. The text belongs to the value, so it is copied into the list while the handle
        // still holds it.
        if (value && nl::get_value(value.get(), text) == 0 && text)
            usages.emplace_back(text);
    }
    return usages;
}

std::string AnnotationsController::getFullAnnotationName(const std::string& prefix) const
{
    // The annotation is kept in a handle because the name pointer belongs to it; the return
    // statement then copies the text.
    const mi::base::Handle<const nl::IAnnotation> annotation =
        AnnotationBlockRead(context, kind, dbName, parameterName).find(prefix, true);
    const char* name = annotation ? annotation->get_name() : nullptr;
    return name ? name : std::string();
}

std::optional<std::vector<std::string>> AnnotationsController::getInGroup() const
{
    // The signature varies with the number of groups, so the full name is looked up first. The "("
    // at the end of the prefix keeps out annotations whose names merely begin with in_group.
    const std::string name = getFullAnnotationName("::anno::in_group(");
    if (name.empty())
        return std::nullopt;
    const int count = getAnnotationArgumentCount(name);
    if (count == 0)
        return std::nullopt;
    std::vector<std::string> groups;
    for (int i = 0; i < count; ++i) {
        // One argument that is not a text voids the whole result, so a partial group path is not
        // returned. Arguments "A" and "B" give A, B in that order.
        std::optional<std::string> group = getStringArgument(name, i);
        if (!group)
            return std::nullopt;
        groups.push_back(std::move(*group));
    }
    return groups;
}

// A range exists for several value types, so the prefix finds whichever signature the block uses,
// and the first match wins. Both ends keep their own value type; they are not compared or put in
// order.
std::optional<AnnotationsController::Range> AnnotationsController::getRange(const std::string& prefix) const
{
    const std::string name = getFullAnnotationName(prefix);
    if (name.empty())
        return std::nullopt;
    Range range{getAnnotationArgument(name, 0), getAnnotationArgument(name, 1)};
    if (!range.minimum || !range.maximum)
        return std::nullopt;
    return range;
}

std::optional<AnnotationsController::Range> AnnotationsController::getHardRange() const
{
    return getRange("::anno::hard_range(");
}

std::optional<AnnotationsController::Range> AnnotationsController::getSoftRange() const
{
    return getRange("::anno::soft_range(");
}

// Goes through hasAnnotation, so an annotation added by the program counts here and the block's
// answer is remembered.
bool AnnotationsController::isHidden() const
{
    return hasAnnotation("::anno::hidden()");
}

std::optional<std::string> AnnotationsController::getUnusedReason() const
{
    // The form without a reason is checked first, so if both are present the result is an empty
    // text.
    if (hasAnnotation("::anno::unused()"))
        return std::string();
    if (!hasAnnotation("::anno::unused(string)"))
        return std::nullopt;
    // The reason is read from the block, so it is empty for an annotation that was only added
    // here. Markers made by makeHiddenAnnotation use this same annotation, and their "BA_" text
    // comes back as the reason.
    return getStringArgument("::anno::unused(string)", 0).value_or(std::string());
}

std::optional<std::size_t> findExpressionIndex(const nl::IExpression_list* list, const std::string& name)
{
    const mi::Size size = list ? list->get_size() : 0;
    for (mi::Size i = 0; i < size; ++i) {
        const char* entry = list->get_name(i);
        // Entries without a name are skipped, since comparing a std::string with a null pointer is
        // undefined. The first match is returned.
        if (entry && name == entry)
            return std::size_t(i);
    }
    return std::nullopt;
}

} // namespace Zelk::IRay
