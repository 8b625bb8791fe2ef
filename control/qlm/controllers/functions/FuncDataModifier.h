#pragma once
// The typed modifiers of function data: change signals, listeners and resets to the default.

#include "data/listener/Listener.h"
#include "package/content/descriptions/DescFunction.h"
#include "package/content/graphs/FuncGraph.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/signals2/trackable.hpp>

#include <memory>

namespace Zelk::Data {
class DataMessage;
}

namespace Zelk::QLMDataControl {

class FuncDataListener;

// What the typed function-data modifiers share: a change signal, an optional listener
// whose notifications it repeats, and the reset to the type's default.
class BaseFuncDataModifier : public boost::signals2::trackable
{
public:
    BaseFuncDataModifier() = default;
    BaseFuncDataModifier(const BaseFuncDataModifier&) = delete;
    BaseFuncDataModifier& operator=(const BaseFuncDataModifier&) = delete;
    virtual ~BaseFuncDataModifier();

    // Attaches, replaces or (null) detaches the listener; each step that changes the
    // attachment tells funcDataChanged once.
    void setFuncDataListener(FuncDataListener* listener);
    void notifyFuncDataChanged() const { funcDataChanged(); }
    // Sets the data to the type's default as one undoable command; false when unchanged.
    virtual bool resetFuncDataValue() = 0;

    mutable boost::signals2::signal<void()> funcDataChanged;

private:
    FuncDataListener* funcDataListener = nullptr;
    boost::signals2::connection funcDataListenerConnection;
};

// Turns each change below one data object (its deletion aside) into funcDataChanged.
class FuncDataListener : public boost::signals2::trackable
{
public:
    explicit FuncDataListener(const Data::DataPointerBox<Data::BaseObject>& object);
    FuncDataListener(const FuncDataListener&) = delete;
    FuncDataListener& operator=(const FuncDataListener&) = delete;
    virtual ~FuncDataListener();

    void onFuncDataMessage(const Data::DataMessage& message);

    boost::signals2::signal<void()> funcDataChanged;

private:
    Data::ListenerBridge<7, 1> dataListener;
};

// Reads and edits the constant of one function node (the FuncData named "__constant__",
// as package files name it, or named after the node's function) as a T; each change is one undoable command. Instantiated for
// bool, Vec<int, 1..4>, Vec<float, 1..4> and std::string.
template <class T>
class FuncDataModifier : public BaseFuncDataModifier
{
public:
    using FuncDataList = Data::ContainerList<QLMData::Content::FuncData>;

    FuncDataModifier(const Data::DataPointerBox<FuncDataList>& funcDatas,
                     std::shared_ptr<QLMData::Desc::Function> functionDesc);
    ~FuncDataModifier() override;

    // The stored constant, or the default without a live list or entry.
    T getFuncDataValue() const;
    T defaultValue() const;
    // One command "CHANGE_THE_FUNCDATA_VALUE_<label>_HISTORY_DESC"; false when the value is
    // already the stored one (no command).
    bool setFuncDataValue(const T& value);
    bool resetFuncDataValue() override;

private:
    QLMData::Content::FuncData* findEntry() const;

    Data::DataPointerBox<FuncDataList> funcDatas;
    std::shared_ptr<QLMData::Desc::Function> functionDesc;
};

extern template class FuncDataModifier<bool>;
extern template class FuncDataModifier<Data::Vec<int, 1>>;
extern template class FuncDataModifier<Data::Vec<int, 2>>;
extern template class FuncDataModifier<Data::Vec<int, 3>>;
extern template class FuncDataModifier<Data::Vec<int, 4>>;
extern template class FuncDataModifier<Data::Vec<float, 1>>;
extern template class FuncDataModifier<Data::Vec<float, 2>>;
extern template class FuncDataModifier<Data::Vec<float, 3>>;
extern template class FuncDataModifier<Data::Vec<float, 4>>;
extern template class FuncDataModifier<std::string>;

} // namespace Zelk::QLMDataControl
