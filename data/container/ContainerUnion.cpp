#include "data/container/ContainerUnion.h"

#include "data/listener/DataMessage.h"
#include "data/modification/HistoryScratch.h"
#include "data/modification/ModificationContext.h"

namespace Zelk::Data {

ContainerUnionBase::~ContainerUnionBase()
{
    delete m_value;
}

bool ContainerUnionBase::forEachChild(const ChildVisitor& function) const
{
    return m_value && function(m_value);
}

bool ContainerUnionBase::acceptsChild(const BaseObject*) const
{
    return true;
}

bool ContainerUnionBase::setValue(ModificationContext& context, BaseObject* alternative)
{
    BaseObject* previous = m_value;
    if (previous == alternative || (alternative && alternative->parent()))
        return false;
    ModificationItem* record = context.addUnionItem(this, previous);
    IndexChangeList edits;
    if (previous) {
        edits.addRemoval(0, 1);
        prepareBranchToDeletion(context, previous);
        release(previous);
    }
    m_value = nullptr;
    context.history().addUnionItem(this, previous);
    if (alternative) {
        edits.addInsertion(0, 1);
        adopt(alternative);
        m_value = alternative;
    }
    notifyModification(context, (previous ? Removed : 0) | (alternative ? Inserted : 0), {record}, &edits);
    return true;
}

void ContainerUnionBase::setValueWithoutHistory(BaseObject* alternative)
{
    if (alternative == m_value || (alternative && alternative->parent()))
        return;
    if (alternative)
        adopt(alternative);
    delete m_value;
    m_value = alternative;
}

} // namespace Zelk::Data
