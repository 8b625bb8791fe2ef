/*
 * Turns strings, numbers and parameter values into the text pieces of the XML description. A
 * parameter value goes from writeParamValue to writeKnownValue, which picks the expected
 * alternative by type flag and reports back whether it wrote anything. Vectors pass through
 * printVec and numberText, so single floats and float components end up in the same formatFloat.
 * The functions share no state and can be called in any order.
 */
#include "cooker/writers/DescriptionText.h"

#include "cooker/CookerLog.h"
#include "control/qlm/urls/PkgUrl.h"

#include <boost/variant/get.hpp>

#include <array>
#include <charconv>

namespace Zelk::Cooker::Detail {

namespace {

template <class T>
std::string numberText(T value)
{
    // std::to_string would print a float with six fixed decimals, 0.5 as 0.500000.
    if constexpr (std::is_same_v<T, float>)
        return formatFloat(value);
    else
        return std::to_string(value);
}

// The components of a vector value; false when the value holds another alternative.
template <class T, int N>
bool writeVectorValue(std::ostream& out, const ParamValue& value)
{
    // The pointer form of boost::get returns null on a mismatch where the reference form would
    // throw.
    const auto* vector = boost::get<Data::Vec<T, N>>(&value);
    if (!vector)
        return false;
    out << printVec(*vector);
    return true;
}

bool writeKnownValue(std::ostream& out, std::uint32_t typeFlags, const ParamValue& value)
{
    // The flags are compared as whole values, so a combination of two flags ends in the default
    // case. Each failing case returns before it writes, which leaves the stream untouched.
    switch (typeFlags) {
    case 4:
    case 16: {
        const auto* integer = boost::get<unsigned int>(&value);
        if (!integer)
            return false;
        // Flags 4 and 16 share the unsigned alternative: a stored 7 prints as 1 under flag 4 and
        // as 7 under flag 16.
        if (typeFlags == 4)
            out << (*integer != 0 ? "1" : "0");
        else
            out << *integer;
        return true;
    }
    case 32: return writeVectorValue<int, 2>(out, value);
    case 64: return writeVectorValue<int, 3>(out, value);
    case 128: return writeVectorValue<int, 4>(out, value);
    case 256: {
        const auto* number = boost::get<float>(&value);
        if (!number)
            return false;
        out << formatFloat(*number);
        return true;
    }
    case 512: return writeVectorValue<float, 2>(out, value);
    case 1024: return writeVectorValue<float, 3>(out, value);
    case 2048: return writeVectorValue<float, 4>(out, value);
    case 16384: {
        const auto* text = boost::get<std::string>(&value);
        if (!text)
            return false;
        out << escapeXmlText(*text);
        return true;
    }
    default: return false;
    }
}

} // namespace

std::string escapeXmlText(std::string_view text)
{
    // The ampersand has to be replaced first, or the ampersands brought in by the later
    // replacements would be escaped again.
    QString escaped = QString::fromUtf8(text.data(), qsizetype(text.size()));
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return escaped.toStdString();
}

std::string escapeXmlText(const char* text)
{
    return text ? escapeXmlText(std::string_view(text)) : std::string();
}

std::string removeLineFeeds(const char* text)
{
    std::string kept;
    for (const char* c = text; c && *c; ++c)
        if (*c != '\n')
            kept += *c;
    return kept;
}

std::string repeatComponents(const std::string& text, std::uint32_t typeCode)
{
    int count = 1;
    if (typeCode == 1 || typeCode == 8)
        count = 2;
    else if (typeCode == 2 || typeCode == 9)
        count = 3;
    else if (typeCode == 3 || typeCode == 10)
        count = 4;
    // The text is repeated whole and not split: "0.5" with code 2 gives "0.5,0.5,0.5".
    std::string repeated = text;
    for (int i = 1; i < count; ++i)
        repeated += ',' + text;
    return repeated;
}

QString toDescriptionUrl(const QString& url)
{
    QString text = url;
    // removeDependency edits its argument, hence the copy of the caller's URL.
    QLMDataControl::PkgUrl::removeDependency(text);
    return text.replace(QLatin1String(":///"), QLatin1String("://"));
}

std::string formatFloat(float value)
{
    std::array<char, 32> buffer{};
    // to_chars ignores the locale, so the point stays a point. 0.1f gives 0.1 and 1234567 gives
    // 1.23457e+06; no terminator is written, so result.ptr marks the end.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), double(value),
                                      std::chars_format::general, 6);
    return std::string(buffer.data(), result.ptr);
}

template <class T, int N>
std::string printVec(const Data::Vec<T, N>& vector)
{
    std::string text = numberText(vector[0]);
    for (int i = 1; i < N; ++i)
        text += ',' + numberText(vector[i]);
    return text;
}

// The header only declares printVec, so a vector type used from another source file needs its
// instantiation here to link.
template std::string printVec(const Data::Vec<int, 2>&);
template std::string printVec(const Data::Vec<int, 3>&);
template std::string printVec(const Data::Vec<int, 4>&);
template std::string printVec(const Data::Vec<float, 2>&);
template std::string printVec(const Data::Vec<float, 3>&);
template std::string printVec(const Data::Vec<float, 4>&);

void writeOptionalAttribute(std::ostream& out, const char* name, const char* value)
{
    if (!value || !*value)
        return;
    const std::string escaped = escapeXmlText(value);
    if (!escaped.empty())
        out << ' ' << name << "=\"" << escaped << '"';
}

void writeParamValue(std::ostream& out, std::uint32_t typeFlags, const ParamValue& value)
{
    if (!writeKnownValue(out, typeFlags, value))
        cookerLog.error(QStringLiteral("Bindings: Unhandled type"));
}

void writeChannels(std::ostream& out, const boost::container::small_vector<UsageView, 1>& channels)
{
    if (channels.empty()) {
        out << "\t\t\t\t\t\t<channels/>\n";
        return;
    }
    out << "\t\t\t\t\t\t<channels>\n";
    for (const UsageView& channel : channels) {
        out << "\t\t\t\t\t\t\t<channel";
        // Components equal to RGBA are left out just like null or empty ones; a channel with "R"
        // gets the attribute.
        if (channel.components && *channel.components && std::string_view(channel.components) != "RGBA")
            out << " components=\"" << escapeXmlText(channel.components) << '"';
        out << " names=\"" << escapeXmlText(channel.name) << "\" colorspace=\"" << escapeXmlText(channel.colorSpace)
            << "\"/>\n";
    }
    out << "\t\t\t\t\t\t</channels>\n";
}

} // namespace Zelk::Cooker::Detail
