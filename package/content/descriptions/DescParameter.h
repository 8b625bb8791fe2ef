#pragma once

// Description records of node parameters, filled by the description builders and only
// read afterwards.

#include "data/container/StringPropertyDictionary.h"

#include <boost/any.hpp>

#include <QString>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Zelk::QLMData::Desc {

// One choice of an enumeration parameter.
struct ValueListEntry
{
    // Flags of an entry: the default choice, and a choice left out of the editor's list.
    enum Flags : unsigned int {
        DefaultChoice = 0xC00,
        Hidden = 0x80000,
    };

    std::string identifier;
    int value = 0;
    unsigned int flags = 0;
    std::string label;
    std::string description;
};
using EnumValue = ValueListEntry;
using ValueList = std::vector<ValueListEntry>;

struct DescParameter
{
    // Bits of flags read by the content model.
    enum Flags : unsigned int {
        InputNodeParameter = 0x8, // a base parameter that input nodes carry
        LinkedImageInput = 0x20,  // with an image type: the set's distinguished parameter
        NeutralZeroDefault = 0x20000,
        NeutralOneDefault = 0x40000,
        DropDownList = 0x400000,
    };

    std::string identifier;
    unsigned int type = 0; // a Desc::Type code or mask
    unsigned char isConnectable = 0; // 1: an input connector of the node, 0: a value
    unsigned int flags = 0;
    boost::any defaultValue;
    ValueList valueList; // the choices of an enumeration (DropDownList), in order
    // An enumeration's codes from this one on are taken though no choice lists them (an
    // FX-map pattern's input images); the maximum: none is.
    int firstFreeCode = std::numeric_limits<int>::max();
    std::string label;
    std::string helpText; // the parameter's description
    std::string unlinked; // an image input's reading when nothing is linked; empty: it must be linked
    // "editorID", "valueInterpretation" ...; a missing key reads as a null text.
    Data::StringPropertyDictionary guiProperties;

    QString guiProperty(const std::string& key) const;

    // For a code of an enumeration that is none of its choices (and below firstFreeCode), its
    // choices as a text ("0 (linear), 1 (nearest)"); none for a choice, a free code or a
    // parameter that is no enumeration.
    std::optional<QString> choicesMissing(int code) const;

    // The editor widget of the parameter, or a null text when none applies.
    static QString getWidgetName(const DescParameter& parameter);

    // The default as T (bool, std::string, Vec<int|float, 1..4>). With useFlags the
    // neutral zero or one that the flags prescribe wins over the stored default (zero
    // first); otherwise the stored default is read leniently (valueFromAny). Throws
    // boost::bad_any_cast for a stored default of another type.
    template <class T>
    static T getDefaultValue(bool useFlags, const DescParameter& parameter);
};

// An ordered set of owned parameters, found by identifier (the first one registered).
class ParametersSet
{
public:
    // Kinds of sets: the filters' common set, a node kind's main set, the cells of a parameter
    // array, a node kind of an FX-map graph.
    enum Kind : int { Common = 0, Main = 1, ArrayCell = 2, FxMapNode = 3 };

    // A set named by its caller, of kind ArrayCell.
    explicit ParametersSet(std::string name, std::string label = {}, std::string description = {});
    // Kinds Common and Main take the names "__common__" and "__main__" whatever name is given.
    ParametersSet(int kind, std::string name, std::string label, std::string description, int flags = 0,
                  std::string group = {});

    // Takes ownership; returns the parameter.
    DescParameter* addParameter(std::unique_ptr<DescParameter> parameter);
    const DescParameter* find(const std::string& identifier) const;

    const std::string& name() const { return m_name; }
    const std::string& label() const { return m_label; }
    const std::string& description() const { return m_description; }
    int kind() const { return m_kind; }
    int flags() const { return m_flags; }
    // The cell kind of an array set, such as "curve_key"; empty for the other sets.
    const std::string& group() const { return m_group; }
    const std::vector<std::unique_ptr<DescParameter>>& parameters() const { return m_parameters; }
    // The last image parameter added with the LinkedImageInput flag; null when none.
    const DescParameter* distinguishedParameter() const { return m_distinguished; }

private:
    std::string m_name;
    std::string m_label;
    std::string m_description;
    int m_kind = ArrayCell;
    int m_flags = 0;
    std::string m_group;
    std::vector<std::unique_ptr<DescParameter>> m_parameters;
    std::map<std::string, const DescParameter*> m_byIdentifier;
    const DescParameter* m_distinguished = nullptr;
};

} // namespace Zelk::QLMData::Desc
