#pragma once

// Description records of node parameters, filled by the description builders and only
// read afterwards.

#include <boost/any.hpp>

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Zelk::QLMData::Desc {

struct Parameter
{
    // Bits of flags read by the content model.
    enum Flags : unsigned int {
        LinkedImageInput = 0x20, // with an image type: the set's distinguished parameter
        DropDownList = 0x400000,
    };

    std::string identifier;
    unsigned int type = 0; // a Desc::Type code or mask
    unsigned int flags = 0;
    boost::any defaultValue;
    std::string label;
    std::string helpText;
    // "editorID", "valueInterpretation" ...; a missing key reads as a null text.
    std::map<std::string, QString> guiProperties;

    QString guiProperty(const std::string& key) const;

    // The editor widget of the parameter, or a null text when none applies.
    static QString getWidgetName(const Parameter& parameter);
};

// An ordered set of owned parameters, found by identifier (the first one registered).
class ParametersSet
{
public:
    explicit ParametersSet(std::string name, std::string label = {}, std::string description = {});

    // Takes ownership; returns the parameter.
    Parameter* addParameter(std::unique_ptr<Parameter> parameter);
    const Parameter* find(const std::string& identifier) const;

    const std::string& name() const { return m_name; }
    const std::string& label() const { return m_label; }
    const std::string& description() const { return m_description; }
    const std::vector<std::unique_ptr<Parameter>>& parameters() const { return m_parameters; }
    // The last image parameter added with the LinkedImageInput flag; null when none.
    const Parameter* distinguishedParameter() const { return m_distinguished; }

private:
    std::string m_name;
    std::string m_label;
    std::string m_description;
    std::vector<std::unique_ptr<Parameter>> m_parameters;
    std::map<std::string, const Parameter*> m_byIdentifier;
    const Parameter* m_distinguished = nullptr;
};

} // namespace Zelk::QLMData::Desc
