#pragma once
// An annotation block of a definition, reached from the element of a database name.

#include <string>

namespace mi::neuraylib {
class IAnnotation_block;
class IAnnotation_list;
class ITransaction;
} // namespace mi::neuraylib

namespace Zelk::IRay {

class Context;

// Which annotations of a definition (reached from the element of a database name: a call
// or instance leads to its definition).
enum AnnotationBlockKind : int {
    DefinitionAnnotations = 0,
    ReturnAnnotations = 1, // function definitions only
    ParameterAnnotations = 2,
};

// Null when the element, its definition or the block is missing. One reference for the caller.
[[nodiscard]] const mi::neuraylib::IAnnotation_block* getAnnotationBlock(mi::neuraylib::ITransaction* transaction, int kind,
                                                           const std::string& dbName, const std::string& parameterName);
// The parameter annotation list for kind 2, null otherwise. One reference for the caller.
[[nodiscard]] const mi::neuraylib::IAnnotation_list* getParameterAnnotationList(mi::neuraylib::ITransaction* transaction, int kind,
                                                                  const std::string& dbName);
// A copy made with a new expression factory; null for no block. One reference for the caller.
[[nodiscard]] mi::neuraylib::IAnnotation_block* copyAnnotationBlock(Context* context, mi::neuraylib::ITransaction* transaction,
                                                      const mi::neuraylib::IAnnotation_block* block);

} // namespace Zelk::IRay
