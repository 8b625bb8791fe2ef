#pragma once

// Shared declarations of the QLM content classes: every class names itself through a
// static element record; member tags carry the element names of their members.

#include "data/attribute/Attribute.h"
#include "data/container/ContainerList.h"
#include "data/container/ContainerStruct.h"
#include "data/container/ContainerUnion.h"
#include "data/container/MetaBinder.h"
#include "data/object/MetaInfo.h"

#include <string>

namespace Zelk::QLMData::Content {

using Data::Attribute;
using Data::AttributeWithDefault;
using Data::ChildVisitor;
using Data::ContainerList;
using Data::ContainerStruct;
using Data::ContainerUnion;
using Data::MetaBinder;
using Data::MetaInfo;
using Data::MetaTag;
using Data::UrlAttribute;
using Data::Vec;

// Members of one element kind, bound to their element name by a tag.
template <class Tag>
using StringMember = MetaBinder<Attribute<std::string>, Tag>;
template <class Tag>
using UnsignedMember = MetaBinder<Attribute<unsigned int>, Tag>;
// A uid, or a reference to one, which takes no sign.
template <class Tag>
using UidMember = MetaBinder<Data::UidAttribute, Tag>;
template <class Tag>
using BoolMember = MetaBinder<Attribute<bool>, Tag>;

} // namespace Zelk::QLMData::Content

// Declares the element record of a content class; QLM_DEFINE_CONTENT_META defines it in
// the class family's source file, which therefore holds the class's vtable.
#define QLM_CONTENT_META                                                                                               \
    static const ::Zelk::Data::MetaInfo& staticMeta();                                                                 \
    const ::Zelk::Data::MetaInfo& meta() const override;

#define QLM_DEFINE_CONTENT_META(Class, elementName, isOptional)                                                        \
    const ::Zelk::Data::MetaInfo& Class::staticMeta()                                                                  \
    {                                                                                                                  \
        static const ::Zelk::Data::MetaInfo info{QStringLiteral(elementName), isOptional, 0};                         \
        return info;                                                                                                   \
    }                                                                                                                  \
    const ::Zelk::Data::MetaInfo& Class::meta() const { return staticMeta(); }

// A content struct: its element record, default constructor and member walk, all defined
// in the family's source file.
#define QLM_CONTENT_STRUCT(Class)                                                                                      \
    QLM_CONTENT_META                                                                                                   \
    Class();                                                                                                           \
    bool forEachChild(const ::Zelk::Data::ChildVisitor& visitor) const override;

#define QLM_DEFINE_CONTENT_STRUCT_WALK(Class, elementName, isOptional, walk, ...)                                     \
    QLM_DEFINE_CONTENT_META(Class, elementName, isOptional)                                                            \
    Class::Class() { constructor(); }                                                                                  \
    bool Class::forEachChild(const ::Zelk::Data::ChildVisitor& visitor) const { return walk(visitor, __VA_ARGS__); }

#define QLM_DEFINE_CONTENT_STRUCT(Class, elementName, isOptional, ...)                                                 \
    QLM_DEFINE_CONTENT_STRUCT_WALK(Class, elementName, isOptional, visitMembers, __VA_ARGS__)
