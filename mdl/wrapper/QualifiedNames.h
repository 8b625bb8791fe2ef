#pragma once
// MDL names in database form ("mdl::a::b(...)") and the pieces of such names.

#include <optional>
#include <string>

// MDL names in the form the SDK database keys them: "mdl" followed by the qualified name
// ("mdl::df::fresnel_layer(color,float,bsdf,bsdf,float3)"), and the pieces of such names.
namespace Zelk::IRay {

std::string toDBName(std::string name);
std::string stripMdlPrefix(const std::string& name);
// The scope before the last "::", ignoring the signature and array or template parts.
std::string getScopeName(const std::string& name);
std::string getModuleDBName(const std::string& name);
// Simple name with version suffix and signature.
std::string getSimpleName(const std::string& name);
std::string getSimpleNameWithoutSignature(const std::string& name);
std::string removeSignature(const std::string& name);
std::string getDBNameWithoutSignature(const std::string& name);
bool hasSignature(const std::string& name);
int getSignatureParameterCount(const std::string& name);
std::string joinScopedName(const std::string& scope, const std::string& name);
void appendScope(std::string& target, const std::string& name);
std::string removeFirstScope(const std::string& name);
// "$1.5" (with the "$") when the simple name has a version; none for a "$" without one.
std::optional<std::string> getVersionSuffix(const std::string& name);
// The name without "$<version>" (the version is getVersionSuffix's).
std::string removeVersionSuffix(const std::string& name);

} // namespace Zelk::IRay
