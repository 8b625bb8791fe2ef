/*
 * Finds a free identifier by testing candidates one after another against a predicate. For
 * children the predicate scans the named children of a package, folder or packages list; for graph
 * inputs and outputs it asks the list tests. Both paths sanitize first and share one counting
 * loop, but they read a trailing number differently: signed for children, unsigned for the lists.
 * Nothing is reserved or written to the objects, so a result holds only while the siblings stay
 * the same.
 */
#include "package/content/identifiers/UniqueIdentifier.h"

#include "package/content/graphs/Graph.h"
#include "package/content/identifiers/Identifier.h"
#include "package/content/Package.h"

#include <functional>

namespace Zelk::QLMData {

namespace {

const Data::ContainerListBase* namedChildrenOf(const Data::BaseObject* parent)
{
    // dynamic_cast of a null pointer yields null, so a null parent falls through to the last
    // return.
    if (const auto* package = dynamic_cast<const Content::Package*>(parent))
        return &package->content;
    if (const auto* group = dynamic_cast<const Content::Group*>(parent))
        return &group->content;
    if (const auto* packages = dynamic_cast<const Content::PackagesList*>(parent))
        return &packages->content;
    if (dynamic_cast<const QLMData::Content::Content*>(parent)
        || dynamic_cast<const Content::PackagesListContent*>(parent))
        return static_cast<const Data::ContainerListBase*>(parent);
    return nullptr;
}

// Returns a pointer so that null, for a child without an identifier, differs from an empty
// identifier.
const std::string* identifierOf(const Data::BaseObject* child)
{
    if (const auto* element = dynamic_cast<const Content::ContentObjectBase*>(child))
        return &element->identifier.value();
    if (const auto* package = dynamic_cast<const Content::Package*>(child))
        return &package->identifier.value();
    return nullptr;
}

bool isPackagesList(const Data::BaseObject* object)
{
    return dynamic_cast<const Content::PackagesList*>(object)
           || dynamic_cast<const Content::PackagesListContent*>(object);
}

// base_<n>, n counting on from number until isTaken says no.
template <class Number>
QString numberUntilFree(const QString& base, Number number, const std::function<bool(const QString&)>& isTaken,
                        const QString& first)
{
    QString candidate = first;
    // The number is used before it is raised, so a taken "name_7" is tested a second time and
    // "name_8" follows.
    while (isTaken(candidate)) {
        candidate = QStringLiteral("%1_%2").arg(base).arg(number);
        ++number;
    }
    return candidate;
}

template <class List>
QString makeUniqueListIdentifier(const QString& text, const QString& fallback, const Data::DataPointerBox<List>& list,
                                 bool (*isTaken)(const Data::DataPointerBox<List>&, const QString&))
{
    return makeUniqueIdentifier(text, fallback, [&](const QString& candidate) { return isTaken(list, candidate); });
}

} // namespace

QString makeUniqueIdentifier(const QString& text, const QString& fallback,
                             const std::function<bool(const QString&)>& taken)
{
    const QString sanitized = sanitizeIdentifierOr(text, fallback);
    if (!taken(sanitized))
        return sanitized;
    QString base = sanitized;
    qulonglong number = 1;
    const qsizetype underscore = sanitized.lastIndexOf(QLatin1Char('_'));
    if (underscore >= 0) {
        bool ok = false;
        // A tail that is no unsigned number leaves the whole text as base: a taken "name_a" goes
        // on to "name_a_1", a taken "name_4" to "name_5".
        const uint suffix = sanitized.mid(underscore + 1).toUInt(&ok, 10);
        if (ok) {
            number = suffix;
            base = sanitized.left(underscore);
        }
    }
    return numberUntilFree(base, number, taken, sanitized);
}

Data::BaseObject* findChildByIdentifier(const Data::BaseObject* parent, const std::string& identifier)
{
    const Data::ContainerListBase* children = namedChildrenOf(parent);
    if (!children)
        return nullptr;
    // Items without an identifier are passed over, and the first match in list order wins.
    for (Data::BaseObject* child : *children) {
        const std::string* childIdentifier = identifierOf(child);
        if (childIdentifier && *childIdentifier == identifier)
            return child;
    }
    return nullptr;
}

bool splitNumericSuffix(const QString& text, QString& base, int* number)
{
    const qsizetype underscore = text.lastIndexOf(QLatin1Char('_'));
    if (underscore < 0)
        return false;
    bool ok = false;
    // Only the text after the last underscore is read: "a_b_12" gives base "a_b" and 12, while
    // "a_" fails.
    const int value = text.mid(underscore + 1).toInt(&ok, 10);
    if (!ok)
        return false;
    if (number)
        *number = value;
    base = text.left(underscore);
    return true;
}

QString makeUniqueChildIdentifier(const ObjectBox& parent, const QString& text, const ObjectBox* ignored)
{
    const QString sanitized = sanitizeIdentifier(text);
    if (sanitized.isEmpty() || !parent)
        return {};
    if (!Data::findAncestor<Content::Package>(parent.get()) && !isPackagesList(parent.get()))
        return {};
    QString base = sanitized;
    int suffix = 1;
    // A failed split leaves the whole text and 1 in place. A negative suffix counts upwards, so a
    // taken "name_-1" goes on to "name_0".
    splitNumericSuffix(sanitized, base, &suffix);
    const Data::BaseObject* ignoredObject = ignored ? ignored->get() : nullptr;
    auto taken = [&](const QString& candidate) {
        const Data::BaseObject* child = findChildByIdentifier(parent.get(), candidate.toStdString());
        // Lets an object keep the name it already has instead of getting a suffix because of
        // itself.
        return child && child != ignoredObject;
    };
    // Counted in 64 bits: a text ending in the largest int goes on past it.
    return numberUntilFree(base, static_cast<qlonglong>(suffix), taken, sanitized);
}

QString makeValidIdentifierForObject(const ObjectBox& object, const QString& text)
{
    if (!object)
        return {};
    if (dynamic_cast<const Content::Package*>(object.get()))
        return sanitizeIdentifier(text);
    // An object without a parent passes an empty box here, which gives an empty result.
    return makeUniqueChildIdentifier(ObjectBox(object->parent()), text, &object);
}

IdentifierCheck checkIdentifierForObject(const ObjectBox& object, const QString& text)
{
    if (text.isEmpty())
        return IdentifierImpossible;
    const QString valid = makeValidIdentifierForObject(object, text);
    if (valid.isEmpty())
        return IdentifierImpossible;
    // Equality means that no character was replaced and no suffix was needed; "my name" turns into
    // "my_name" and counts as changed.
    return valid == text ? IdentifierAccepted : IdentifierChanged;
}

QString makeUniqueGraphInputIdentifier(const QString& text, const QString& fallback,
                                       const Data::DataPointerBox<Content::GraphInputsList>& inputs)
{
    // With an empty list box nothing is taken, so the sanitized text comes back without a suffix.
    return makeUniqueListIdentifier(text, fallback, inputs, &isGraphInputIdentifierTaken);
}

QString makeUniqueGraphOutputIdentifier(const QString& text, const QString& fallback,
                                        const Data::DataPointerBox<Content::GraphOutputsList>& outputs)
{
    return makeUniqueListIdentifier(text, fallback, outputs, &isGraphOutputIdentifierTaken);
}

} // namespace Zelk::QLMData
