/*
 * Shows on a module node how its value stands against its hard and soft ranges. The constructor
 * subscribes to range changes and checks once; each update reads the status flags from the ranged
 * controller, turns them into a message tree and stores it under one key. The destructor stores
 * null under that key to take the finding away. Both writes depend on the error manager, held
 * weakly, still being alive.
 */
#include "control/errors/ModuleNodeErrorProviderCheckRanges.h"

#include "control/module/ModuleNodeController.h"
#include "control/module/ModuleRangedValueController.h"
#include "control/errors/ErrorMessages.h"
#include "control/errors/ErrorMgr.h"

namespace Dyx::ModuleDataControl::Errors {

using Zelk::Core::Msg;
namespace RangeCheck = Zelk::Module::RangeCheck;
namespace QLMErrors = Zelk::QLMDataControl::Errors;

namespace {

const std::string s_providerKey("ModuleNodeErrorProviderCheckRanges");

} // namespace

ModuleNodeErrorProviderCheckRanges::ModuleNodeErrorProviderCheckRanges(
    const QSharedPointer<QLMErrors::ErrorMgr>& manager, ModuleNodeController* controller,
    std::shared_ptr<ModuleRangedValueController> ranged)
    : node(controller->getMDLGraphNode())
    , rangedValueController(std::move(ranged))
    , errorManager(manager)
{
    // The signal's argument is ignored, since the update reads the full status again. The ranged
    // controller must not be null here, although checkRanges accepts null.
    connect(rangedValueController.get(), &ModuleRangedValueController::signalRangeValueChanged, this,
            [this](bool) { updateErrorMessage(); });
    updateErrorMessage();
}

ModuleNodeErrorProviderCheckRanges::~ModuleNodeErrorProviderCheckRanges()
{
    if (errorManager.toStrongRef())
        QLMErrors::setErrorMessage(QLMErrors::ObjectBox(node.get()), nullptr, s_providerKey);
}

void ModuleNodeErrorProviderCheckRanges::updateErrorMessage()
{
    const QSharedPointer<QLMErrors::ErrorMgr> manager = errorManager.toStrongRef();
    if (!manager)
        return;
    QLMErrors::setErrorMessage(QLMErrors::ObjectBox(node.get()), checkRanges(rangedValueController), s_providerKey);
}

QSharedPointer<Msg> ModuleNodeErrorProviderCheckRanges::checkRanges(const std::shared_ptr<ModuleRangedValueController>& ranged)
{
    return ranged ? messageOfStatus(ranged->getRangeStatus()) : nullptr;
}

QSharedPointer<Msg> ModuleNodeErrorProviderCheckRanges::messageOfStatus(Zelk::Module::RangeCheckReport status)
{
    // Stays null until a flag adds a line, so a status without findings yields no message at all.
    QSharedPointer<Msg> root;
    const auto add = [&root, status](Zelk::Module::RangeCheckReport flag, const char* text) {
        if (status & flag)
            QLMErrors::addChildMessage(root, QObject::tr(text), Msg::Warning);
    };
    add(RangeCheck::valueUndefined, "Value not defined");
    // A missing range silences the findings that depend on it, and comparing soft with hard needs
    // both. With hardRangeMissing, softRangeOutOfHardRange and valueOutOfSoftRange set, just "Soft
    // range does not contain the value" is added.
    if (!(status & RangeCheck::hardRangeMissing)) {
        add(RangeCheck::hardRangeTypeInvalid, "Hard range type is not valid");
        add(RangeCheck::valueOutOfHardRange, "Value is out of the hard range");
    }
    if (!(status & RangeCheck::softRangeMissing)) {
        add(RangeCheck::softRangeTypeInvalid, "Soft range type is not valid");
        if (!(status & RangeCheck::hardRangeMissing))
            add(RangeCheck::softRangeOutOfHardRange, "Soft range is out of the hard range");
        add(RangeCheck::valueOutOfSoftRange, "Soft range does not contain the value");
    }
    return root;
}

} // namespace Dyx::ModuleDataControl::Errors
