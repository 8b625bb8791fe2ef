#pragma once
// The static description of a data object's XML element.

#include <QString>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

namespace Zelk::Data {

// Static description of a data object's XML element.
struct MetaInfo
{
    MetaInfo(QString name, bool optional = false, int converterMask = 0)
        : name(std::move(name))
        , optional(optional)
        , converterMask(converterMask)
        , utf8Name(this->name.toStdString())
    {
    }

    QString name;
    // Reading: a missing element is no error. Writing a struct member: written only when defined.
    bool optional = false;
    // Value converters the XML writer applies: 1 file-path values, 2 package-URL values.
    int converterMask = 0;
    // The name as the writers put it out, made once for the millions of elements of a dump.
    std::string utf8Name;
};
using MemberMeta = MetaInfo;

enum ConverterMask : int { NoConversion = 0, FilePathConversion = 1, PackageUrlConversion = 2 };

// A string literal usable as a template argument, for MetaTag.
template <std::size_t N>
struct FixedString
{
    constexpr FixedString(const char (&text)[N]) { std::copy_n(text, N, value); }
    char value[N];
};

// Member tag for MetaBinder: MetaBinder<Attribute<unsigned>, MetaTag<"uid", true>>.
// Any type with the same three static members serves as a tag too.
template <FixedString Name, bool Optional = false, int Mask = NoConversion>
struct MetaTag
{
    static constexpr const char* name = Name.value;
    static constexpr bool optional = Optional;
    static constexpr int converterMask = Mask;
};

// The function-local static record of a tag, built on first use.
template <class Tag>
const MetaInfo& metaOf()
{
    static const MetaInfo info{QString::fromUtf8(Tag::name), Tag::optional, Tag::converterMask};
    return info;
}

} // namespace Zelk::Data
