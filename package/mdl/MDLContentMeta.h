#pragma once

// Shared declarations of the MDL content classes. They follow the QLM content classes:
// each class names itself through a static element record and each member is bound to
// its element name by a tag (see package/content/ContentMeta.h for the macros).

#include "package/content/ContentMeta.h"

namespace Dyx::MDLData::Content {

using Zelk::Data::Attribute;
using Zelk::Data::ChildVisitor;
using Zelk::Data::ContainerList;
using Zelk::Data::ContainerStruct;
using Zelk::Data::ContainerUnion;
using Zelk::Data::MetaBinder;
using Zelk::Data::MetaInfo;
using Zelk::Data::MetaTag;
using Zelk::Data::Vec;
using Zelk::QLMData::Content::BoolMember;
using Zelk::QLMData::Content::StringMember;
using Zelk::QLMData::Content::UidMember;
using Zelk::QLMData::Content::UnsignedMember;

} // namespace Dyx::MDLData::Content
