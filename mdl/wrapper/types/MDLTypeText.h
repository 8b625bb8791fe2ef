#pragma once
// One readable line of text per MDL type, for module descriptions and debugging.

#include <mi/MdlRuntime.h>

#include <ostream>

// One line of readable text per MDL type, for module descriptions and debugging: a modifier
// prefix ("[uniform] ", "[varying] ", "[auto] " without modifier), then the kind
// ("float", "vector[3] of [auto] float", "struct '::m::s'", "texture2D", ...), element and
// aliased types in full. No line end is written.

namespace Zelk::IRay {

class MDLTypeBase;

// Our type wrappers; enum and struct names lose a leading "mdl" ("::base::texture_return").
std::ostream& operator<<(std::ostream& out, const MDLTypeBase& type);

} // namespace Zelk::IRay

namespace mi::neuraylib {

// The runtime's types; symbols as the runtime gives them. A null type writes nothing.
std::ostream& operator<<(std::ostream& out, const IType* type);
std::ostream& operator<<(std::ostream& out, const base::Handle<const IType>& type);

// One kind alone, without the outer prefix (nested types keep theirs).
std::ostream& operator<<(std::ostream& out, const IType_alias* type);
std::ostream& operator<<(std::ostream& out, const IType_array* type);
std::ostream& operator<<(std::ostream& out, const IType_bool* type);
std::ostream& operator<<(std::ostream& out, const IType_bsdf* type);
std::ostream& operator<<(std::ostream& out, const IType_bsdf_measurement* type);
std::ostream& operator<<(std::ostream& out, const IType_color* type);
std::ostream& operator<<(std::ostream& out, const IType_double* type);
std::ostream& operator<<(std::ostream& out, const IType_edf* type);
std::ostream& operator<<(std::ostream& out, const IType_enum* type);
std::ostream& operator<<(std::ostream& out, const IType_float* type);
std::ostream& operator<<(std::ostream& out, const IType_hair_bsdf* type);
std::ostream& operator<<(std::ostream& out, const IType_int* type);
std::ostream& operator<<(std::ostream& out, const IType_light_profile* type);
std::ostream& operator<<(std::ostream& out, const IType_matrix* type);
std::ostream& operator<<(std::ostream& out, const IType_string* type);
std::ostream& operator<<(std::ostream& out, const IType_struct* type);
std::ostream& operator<<(std::ostream& out, const IType_texture* type);
std::ostream& operator<<(std::ostream& out, const IType_vdf* type);
std::ostream& operator<<(std::ostream& out, const IType_vector* type);

} // namespace mi::neuraylib
