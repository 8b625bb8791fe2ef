#pragma once
// The base that values and expressions share: a kind fixed by the class and a held type.

#include "platform/mdl_runtime/src/Helpers.h"
#include "platform/mdl_runtime/src/types/Types.h"

#include <utility>

namespace mdlrt {

// Implements interface I (a value or expression interface) whose kind is K, over a type
// held from construction on.
template <class I, auto K>
class TypedElement : public mi::base::Interface_implement<I> {
public:
    explicit TypedElement(TypeHandle type) : m_type(std::move(type)) {}
    decltype(K) get_kind() const override { return K; }
    const nl::IType* get_type() const override { return retained(m_type.get()); }
    const TypeHandle& type() const { return m_type; }

private:
    TypeHandle m_type;
};

} // namespace mdlrt
