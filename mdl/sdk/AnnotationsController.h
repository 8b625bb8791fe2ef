#pragma once

#include <memory>
#include <string>
#include <vector>

namespace mi::neuraylib {
class IAnnotation_block;
}

namespace Zelk::IRay {

class Data;
class DataFactory;

// The annotations of one block (a definition's, its return value's or a parameter's),
// read once from the runtime; arguments are our values.
class AnnotationsController
{
public:
    struct Argument
    {
        std::string name;
        std::shared_ptr<Data> value;
    };
    struct Annotation
    {
        // The signature as the runtime names it: "::anno::description(string)".
        std::string name;
        std::vector<Argument> arguments;
    };

    AnnotationsController(const DataFactory& factory, const mi::neuraylib::IAnnotation_block* block);
    explicit AnnotationsController(std::vector<Annotation> annotations);

    // Appends the names in block order.
    void getAnnotationNames(std::vector<std::string>& names) const;
    bool hasAnnotation(const std::string& name) const;
    bool isHidden() const { return hasAnnotation("::anno::hidden()"); }
    int getAnnotationArgumentCount(const std::string& name) const;
    // Empty when the annotation is absent, the index out of range or the argument has no value.
    std::shared_ptr<Data> getAnnotationArgument(const std::string& name, int index) const;
    std::string getAnnotationArgumentName(const std::string& name, int index) const;
    std::shared_ptr<Data> getAnnotationArgumentByName(const std::string& name, const std::string& argumentName) const;

private:
    const Annotation* find(const std::string& name) const;
    const Argument* argumentAt(const std::string& name, int index) const;

    std::vector<Annotation> annotations;
};

} // namespace Zelk::IRay
