#pragma once
// The input controllers of one graph's inputs list, split into entry and tweak inputs.

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "package/content/graphs/Graph.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

#include <boost/signals2/signal.hpp>

#include <list>
#include <string>

namespace Zelk::QLMDataControl {

class EntryInputController;
class InputController;
class TweakInputController;

// The input controllers of one graph's inputs list, split by kind: entry inputs
// (connectable) and tweak inputs (not connectable, a value type of 0x4FF4); any other
// input has none. The kind is decided when an input's controller is made. Shared: one per
// list at a time, reached through sGetController and alive while someone holds it.
class InputsController
{
public:
    // A graph's inputs or a function's.
    using ListBox = Data::DataPointerBox<Data::ContainerList<QLMData::Content::ParamInput>>;

    explicit InputsController(const ListBox& inputs);
    ~InputsController();
    InputsController(const InputsController&) = delete;
    InputsController& operator=(const InputsController&) = delete;

    // The list's controller, made when none is alive; the list must be live.
    static QSharedPointer<InputsController> sGetController(const ListBox& inputs);

    // Positions within the list of that kind, at the time of the call.
    boost::signals2::signal<void(unsigned int)> tweakInputInserted;
    boost::signals2::signal<void(unsigned int)> tweakInputRemoved;
    boost::signals2::signal<void(unsigned int, unsigned int)> tweakInputMoved;
    boost::signals2::signal<void(unsigned int)> entryInputInserted;
    boost::signals2::signal<void(unsigned int)> entryInputRemoved;
    boost::signals2::signal<void(unsigned int, unsigned int)> entryInputMoved;
    // Once after each batch of changes.
    boost::signals2::signal<void()> inputsChanged;

    // Getters by position expect a position below the count; the others answer null when
    // nothing matches.
    unsigned int getEntryInputCount() const { return static_cast<unsigned int>(entryInputs.size()); }
    EntryInputController* getEntryInputAt(unsigned int position) const { return entryInputs.at(position); }
    EntryInputController* getEntryInputByUid(unsigned int uid) const;
    EntryInputController* getEntryInputByIdentifierString(const std::string& identifier) const;
    EntryInputController* getEntryInputByIdentifier(const QString& identifier) const;
    unsigned int getTweakInputCount() const { return static_cast<unsigned int>(tweakInputs.size()); }
    TweakInputController* getTweakInputAt(unsigned int position) const { return tweakInputs.at(position); }
    TweakInputController* getTweakInputByUid(unsigned int uid) const;
    TweakInputController* getTweakInputByIdentifierString(const std::string& identifier) const;
    TweakInputController* getTweakInputByIdentifier(const QString& identifier) const;

    // "Add Input Tweak": appends an input of the type, not connectable, its identifier made
    // valid and unique ("input" when empty). Null when the type makes no tweak input (the
    // input is added all the same). Only a graph's list takes new inputs here; a function's
    // answers null, with nothing run.
    TweakInputController* addTweakInput(unsigned int type, const QString& identifier);
    // "Remove Input Tweak"; the controller is deleted before the call returns.
    void removeTweakInput(TweakInputController* input);
    // The input at from takes the place of the one at to (positions of its kind).
    void moveEntryInput(unsigned int from, unsigned int to);
    void moveTweakInput(unsigned int from, unsigned int to);

private:
    void onInputListMessage(const Data::DataMessage& message);
    void applyInputChanges(const Data::IndexChangeList& script);
    void insertInputController(InputController* controller);
    void moveInputController(InputController* controller, std::size_t from, std::size_t to);
    void removeInputController(InputController* controller);
    // Moves the list child of a to the place of b.
    void moveInput(const InputController* a, const InputController* b);
    std::size_t mirrorPosition(const InputController* controller) const;

    Data::ListenerBridge<1, Data::Inserted | Data::Removed | Data::Moved> inputsBridge;
    ListBox inputsBox;
    std::list<InputController*> mirror;
    QList<TweakInputController*> tweakInputs;
    QList<EntryInputController*> entryInputs;
};

} // namespace Zelk::QLMDataControl
