/*
 * Strips three cached parameters from the keys of curve nodes and reports how much was changed.
 * removeCachedCurveKeys runs a visitor over the package; the visitor edits each curve filter it is
 * handed and adds to its counters, which are read once the run is over. The row at the end binds
 * the texts and the function together for the updater.
 */
#include "control/updaters/packages/PackageUpdateRow.h"

#include "core/messages/Msg.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/components/DataVisitor.h"
#include "package/content/Package.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

namespace {

const char* const package20172Context = "Zelk::QLMDataControl::PackageUpdater20172";

class RemoveCurveDataVisitor : public QLMData::DataVisitor
{
public:
    using DataVisitor::DataVisitor;

    // Totals over the whole run, counted per level: a node with two parameter arrays, of which one
    // has three keys with cached data, adds 1 node, 1 curve and 3 keys.
    uint32_t nodes = 0;
    uint32_t curves = 0;
    uint32_t keys = 0;

protected:
    void visitCurveFilter(CompFilter* filter) override
    {
        bool nodeChanged = false;
        for (Data::BaseObject* array : filter->paramsArrays) {
            bool curveChanged = false;
            // The call stands on the right of "|=", so it runs for each cell even when
            // curveChanged is already true; a short-circuiting "||" would leave the later keys
            // uncleaned.
            for (Data::BaseObject* cell : static_cast<ParamsArray*>(array)->paramsArrayCells)
                curveChanged |= removeCachedKeyData(static_cast<ParamsArrayCell*>(cell));
            if (curveChanged)
                ++curves;
            nodeChanged |= curveChanged;
        }
        if (nodeChanged)
            ++nodes;
    }

private:
    bool removeCachedKeyData(ParamsArrayCell* cell)
    {
        bool removed = false;
        for (auto it = cell->parameters.begin(); it != cell->parameters.end();) {
            const std::string& name = static_cast<Parameter*>(*it)->name.value();
            if (name == "cachedPosition" || name == "cachedLeft" || name == "cachedRight") {
                // The erase yields the position after the removed parameter, so the loop advances
                // by itself only in the other branch; a second step would skip a neighbour such as
                // "cachedLeft" right after "cachedPosition".
                it = cell->parameters.eraseWithoutHistory(it);
                removed = true;
            } else {
                ++it;
            }
        }
        // A key counts once, whether one or all three of its parameters were removed.
        if (removed)
            ++keys;
        return removed;
    }
};

bool removeCachedCurveKeys(Package* package, const QString&, const QSharedPointer<Core::Msg>& message,
                           Core::ProgressCB*)
{
    // A null package is reported as false here, while a package without cached data still gives
    // true.
    if (!package)
        return false;
    RemoveCurveDataVisitor visitor(package, message);
    visitor.run(package, message);
    if (message && visitor.keys != 0)
        message->addChild(QCoreApplication::translate(package20172Context, "%1 keys changed in %2 curves in %3 nodes")
                              .arg(visitor.keys)
                              .arg(visitor.curves)
                              .arg(visitor.nodes),
                          Core::Msg::Info);
    return true;
}

} // namespace

const PackageUpdateRow cachedCurveKeysUpdate{
    package20172Context, "Remove unneeded data in curve nodes",
    "Remove the cachedPosition, cachedLeft and cachedRight attributes in the QLM", &removeCachedCurveKeys};

} // namespace Zelk::QLMDataControl
