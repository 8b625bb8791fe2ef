#pragma once
// Names of plug-ins, modules and annotations: scopes joined by "::" and their pieces.

#include <cstddef>
#include <string>

// Names of plug-ins, modules and annotations: scopes joined by "::", an optional leading
// "::" and, for functions, a parameter list in parentheses.

namespace Zelk::Module {

extern const std::string kScopeSeparator;

std::string normalizeScopedName(const std::string& name);
std::string getScopeName(const std::string& name);
std::string getModuleName(const std::string& name);
std::string getSimpleName(const std::string& name);
std::string getSimpleNameWithoutSignature(const std::string& name);
std::string getNameWithoutSignature(const std::string& name);
std::string joinScopedName(const std::string& scope, const std::string& name);
void appendScopedName(std::string& target, const std::string& name);
std::string getFirstScope(const std::string& name);
std::string dropFirstScope(const std::string& name);
bool isInScope(const std::string& name, const std::string& scope);
bool hasAtMostOneScope(const std::string& name);
std::size_t getParameterCount(const std::string& signature);
bool endsWith(const std::string& text, const std::string& suffix);

// Annotation names the annotation controllers compare against.
namespace AnnotationNames {
extern const std::string author, contributor, copyrightNotice, description, displayName, gammaType, hardRange,
    hidden, inGroup, keyWords, softRange, samplerUsage, visibleByDefault, visibleIf;
} // namespace AnnotationNames

} // namespace Zelk::Module
