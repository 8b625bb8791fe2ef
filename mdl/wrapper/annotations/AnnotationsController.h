#pragma once
// The annotations of one block of a database element, read from the runtime as our values.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace mi::neuraylib {
class Annotation_wrapper;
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

    // The standard annotations; out arguments are written only on success unless noted.
    bool getAuthor(std::string& text) const;
    bool getContributor(std::string& text) const;
    bool getCopyrightNotice(std::string& text) const;
    bool getDescription(std::string& text) const;
    bool getDisplayName(std::string& text) const;
    bool getEnableIf(std::string& text) const;
    bool getThumbnail(std::string& text) const;
    bool getUiOrder(int& order) const;
    bool getKeyWords(std::vector<std::string>& words) const;
    bool getCreated(Stamp& stamp) const;
    bool getModified(Stamp& stamp) const;
    // The text part is empty when the fourth argument is not a text.
    bool getVersion(Stamp& stamp) const;
    // "::anno::usage(string)", else the sampler usage.
    bool getUsage(std::string& text) const;
    // Every usage and sampler-usage text of the block, in block order.
    std::vector<std::string> getUsages() const;
    // Replaces groups only when every argument is a text.
    bool getInGroup(std::vector<std::string>& groups) const;
    // True only when both ends convert; the minimum is written even when the maximum fails.
    bool getHardRange(std::shared_ptr<Data>& minimum, std::shared_ptr<Data>& maximum) const;
    bool getSoftRange(std::shared_ptr<Data>& minimum, std::shared_ptr<Data>& maximum) const;
    bool isHidden(bool& hidden) const;
    // True for either unused annotation, even when the reason cannot be read.
    bool isUnused(bool& unused, std::string& reason) const;

private:
    struct AddedAnnotation
    {
        std::string name;
        std::unordered_map<std::string, std::shared_ptr<Data>> arguments;
    };

    bool getStringArgument(const std::string& name, int index, std::string& text) const;
    bool getIntArgument(const std::string& name, int index, int& value) const;
    bool getStamp(const std::string& name, bool textRequired, Stamp& stamp) const;
    // The full name of the first block annotation beginning with the prefix; empty when none.
    std::string getFullAnnotationName(const std::string& prefix) const;
    bool getRange(const std::string& prefix, std::shared_ptr<Data>& minimum, std::shared_ptr<Data>& maximum) const;

    IRayContext* context;
    int kind;
    std::string dbName;
    std::string parameterName;
    std::unordered_map<std::string, AddedAnnotation> addedAnnotations;
    mutable std::unordered_map<std::string, bool> presence;
};

// The index of the first annotation of the name; false for none or an empty block.
bool findAnnotationIndex(int& index, const mi::neuraylib::Annotation_wrapper& annotations, const std::string& name);
// The index of the named entry; false with the list's size when absent.
bool findExpressionIndex(const mi::neuraylib::IExpression_list* list, int& index, const std::string& name);

} // namespace Zelk::IRay
