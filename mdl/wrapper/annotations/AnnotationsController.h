#pragma once
// The annotations of one block of a database element, read from the runtime as our values.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace mi::neuraylib {
class IExpression_list;
} // namespace mi::neuraylib

namespace Zelk::IRay {

class Context;
class Data;
class IRayContext;

// The annotations of one block of a database element (a definition's own, its return
// value's or one parameter's; a call or instance reads its definition's blocks), read from
// the runtime on every call in a transaction of its own; arguments come back as our values.
// Annotations the program adds itself count as present from then on; they live here only.
class AnnotationsController
{
public:
    enum Kind : int { DefinitionBlock = 0, ReturnBlock = 1, ParameterBlock = 2 };

    // The three arguments of created, modified and version annotations and their text.
    struct Stamp
    {
        int first = 0;
        int second = 0;
        int third = 0;
        std::string text;
    };

    // The two ends of a range annotation.
    struct Range
    {
        std::shared_ptr<Data> minimum;
        std::shared_ptr<Data> maximum;
    };

    static std::shared_ptr<AnnotationsController> create(Context* const& context, const std::string& dbName);
    static std::shared_ptr<AnnotationsController> createReturnAnnotations(Context* const& context,
                                                                          const std::string& dbName);
    static std::shared_ptr<AnnotationsController> createParameterAnnotations(Context* const& context,
                                                                             const std::string& dbName,
                                                                             const std::string& parameterName);
    // Any kind other than the three reads no block.
    AnnotationsController(Context* context, int kind, std::string dbName, std::string parameterName = {});
    ~AnnotationsController();
    AnnotationsController(const AnnotationsController&) = delete;
    AnnotationsController& operator=(const AnnotationsController&) = delete;

    const std::string& getDBName() const;
    const std::string& getParameterName() const;

    // Appends the added names, then the block's in block order.
    void getAnnotationNames(std::vector<std::string>& names) const;
    // The exact signature ("::anno::description(string)"), added or in the block; the
    // block's answer is remembered per name.
    bool hasAnnotation(const std::string& name) const;
    // False for an empty or present name.
    [[nodiscard]] bool addAnnotation(const std::string& name);
    // False unless the annotation was added with addAnnotation.
    [[nodiscard]] bool setAnnotationArgument(const std::string& name, const std::string& argumentName,
                               const std::shared_ptr<Data>& value);

    // These read the block only.
    int getAnnotationArgumentCount(const std::string& name) const;
    std::string getAnnotationArgumentName(const std::string& name, int index) const;
    // Empty when the annotation is absent, the index out of range or the argument does not convert.
    std::shared_ptr<Data> getAnnotationArgument(const std::string& name, int index) const;
    std::shared_ptr<Data> getAnnotationArgumentByName(const std::string& name, const std::string& argumentName) const;

    // The standard annotations: none when the block lacks the annotation or its arguments do
    // not read as the annotation's types.
    std::optional<std::string> getAuthor() const;
    std::optional<std::string> getContributor() const;
    std::optional<std::string> getCopyrightNotice() const;
    std::optional<std::string> getDescription() const;
    std::optional<std::string> getDisplayName() const;
    std::optional<std::string> getEnableIf() const;
    std::optional<std::string> getThumbnail() const;
    std::optional<int> getUiOrder() const;
    std::optional<std::vector<std::string>> getKeyWords() const;
    std::optional<Stamp> getCreated() const;
    std::optional<Stamp> getModified() const;
    // The text part is empty when the fourth argument is not a text.
    std::optional<Stamp> getVersion() const;
    // "::anno::usage(string)", else the sampler usage.
    std::optional<std::string> getUsage() const;
    // Every usage and sampler-usage text of the block, in block order.
    std::vector<std::string> getUsages() const;
    // Only when every argument is a text.
    std::optional<std::vector<std::string>> getInGroup() const;
    // Only when both ends convert.
    std::optional<Range> getHardRange() const;
    std::optional<Range> getSoftRange() const;
    bool isHidden() const;
    // The reason of either unused annotation, empty when it gives none or it cannot be read;
    // none when the element is not marked unused.
    std::optional<std::string> getUnusedReason() const;

private:
    struct AddedAnnotation
    {
        std::string name;
        std::unordered_map<std::string, std::shared_ptr<Data>> arguments;
    };

    std::optional<std::string> getStringArgument(const std::string& name, int index) const;
    std::optional<int> getIntArgument(const std::string& name, int index) const;
    std::optional<Stamp> getStamp(const std::string& name, bool textRequired) const;
    // The full name of the first block annotation beginning with the prefix; empty when none.
    std::string getFullAnnotationName(const std::string& prefix) const;
    std::optional<Range> getRange(const std::string& prefix) const;

    IRayContext* context;
    int kind;
    std::string dbName;
    std::string parameterName;
    std::unordered_map<std::string, AddedAnnotation> addedAnnotations;
    mutable std::unordered_map<std::string, bool> presence;
};

// The index of the named entry; none when absent.
std::optional<std::size_t> findExpressionIndex(const mi::neuraylib::IExpression_list* list, const std::string& name);

} // namespace Zelk::IRay
