/*
 * Keeps calls and struct types from nesting deeper than MaxNesting: both checks report an error
 * and set m_tooDeep, but a deep call is only refused, while a deep struct member is replaced.
 */
#include "platform/mdl_runtime/lang/checker/Checker.h"

#include <string>

namespace mdlrt::lang {

using namespace ast;

bool Checker::refuseDeepCall(const Expression& call, const SemanticDefinition& callee, SourcePos pos)
{
    if (call.height <= MaxNesting)
        return false;
    error(pos, "the call of '" + callee.simpleName + "' nests calls deeper than " + std::to_string(MaxNesting) +
                   " levels (the defaults it takes included)");
    m_tooDeep = true;
    return true;
}

void Checker::limitStructNesting(const StructDecl& d, SemanticType& t)
{
    t.nesting = 1;
    for (std::size_t i = 0; i < t.members.size(); ++i) {
        StructMember& m = t.members[i];
        // Equality is refused too, since a member at MaxNesting would put this struct at
        // MaxNesting + 1.
        if (m.type->structNesting() >= static_cast<int>(MaxNesting)) {
            error(d.fields[i].type.pos, "member '" + m.name + "' of struct '" + d.name + "' nests structs deeper than " +
                                            std::to_string(MaxNesting) + " levels");
            m_tooDeep = true;
            // With int in its place the struct keeps its member count.
            m.type = m_types.intType();
        }
        t.nesting = std::max(t.nesting, m.type->structNesting() + 1);
    }
}

} // namespace mdlrt::lang
