/*
 * Gives package elements distinct uids in one walk through the content. renewRepeatedUids hands
 * each top-level item to a UidRenewal, whose visit picks the element types and descends into
 * groups, while makeUnique replaces a repeated uid and reports it. The set of met uids lasts for
 * that one call, and the walking order decides who keeps a shared uid: the first element met.
 */
#include "control/updaters/packages/PackageUpdateRow.h"

#include "core/messages/Msg.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"
#include "package/content/identifiers/Uids.h"
#include "control/updaters/framework/PlaceholderTexts.h"

#include <QCoreApplication>

#include <unordered_set>

namespace Zelk::QLMDataControl {

namespace {

const char* const packageNewUidsContext = "Dyx::Core::PackageUpdaterNewUids";

using QLMData::Content::ContentObjectBase;

struct UidRenewal
{
    std::unordered_set<unsigned int> met;
    const QSharedPointer<Core::Msg>& message;

    void makeUnique(ContentObjectBase& item)
    {
        unsigned int uid = item.uid.value();
        if (met.count(uid)) {
            // A candidate is checked against the uids met so far, not those still ahead. With 7,
            // 7, 9 the second element may draw 9; the third then counts as the repeat and gets
            // another one.
            uid = QLMData::generateUid([this](unsigned int candidate) { return met.count(candidate) > 0; });
            item.uid.setValueWithoutHistory(uid);
            if (message)
                message->addChild(
                    QCoreApplication::translate(packageNewUidsContext, "Generate new uid for item '%1': %2")
                        .arg(QString::fromStdString(item.identifier.value()))
                        .arg(uid),
                    Core::Msg::Info);
        }
        // Recorded for kept and new uids alike, so that neither is given out again.
        met.insert(uid);
    }

    void visit(Data::BaseObject* object)
    {
        using namespace QLMData::Content;
        if (auto* group = dynamic_cast<Group*>(object)) {
            makeUnique(*group);
            for (Data::BaseObject* child : group->content)
                visit(child);
        } else if (dynamic_cast<Graph*>(object) || dynamic_cast<Resource*>(object) || dynamic_cast<Function*>(object)) {
            makeUnique(*static_cast<ContentObjectBase*>(object));
        }
    }
};

bool renewRepeatedUids(QLMData::Content::Package* package, const QString&, const QSharedPointer<Core::Msg>& message,
                       Core::ProgressCB*)
{
    if (!package)
        return false;
    // The record holds a reference to message, so it must not outlive this call.
    UidRenewal renewal{{}, message};
    for (Data::BaseObject* item : package->content)
        renewal.visit(item);
    return true;
}

} // namespace

const PackageUpdateRow newUidsUpdate{packageNewUidsContext, PlaceholderName, PlaceholderDescription,
                                     &renewRepeatedUids};

} // namespace Zelk::QLMDataControl
