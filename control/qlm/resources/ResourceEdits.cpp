// The undoable edits of a resource: relocation and the attributes that govern how its image
// is read and cooked. The listener follows them through the data messages they send.

#include "control/qlm/resources/ResourceListener.h"

#include "data/modification/ModificationContext.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Zelk::QLMDataControl {

namespace {

// A free function has no tr() of its own, so the class name is given here as the translation
// context.
QString trResource(const char* text)
{
    return QCoreApplication::translate("ResourceListener", text);
}

} // namespace

void ResourceListener::relocate(const QString& newPath)
{
    // The edit captures this handle by value but the path by reference, so it has to run before
    // relocate returns.
    const ResourceBox target = resource;
    runUndoableEdit(trResource("Relocate"), [target, &newPath](Data::ModificationContext& context) {
        if (!target)
            return;
        Data::BaseObject* source = target->source.value();
        if (!source) {
            // The suffix is what follows the last dot of the file name: "maps/wood.tar.gz" gives
            // "gz". An empty path, or a file name with no dot, stores an empty format.
            const QString suffix = newPath.isEmpty() ? QString() : QFileInfo(newPath).suffix();
            target->format.setValue(context, suffix.toStdString());
            target->filepath.setValue(context, newPath.toStdString());
        } else if (auto* copy = dynamic_cast<QLMData::Content::ExternalCopy*>(source)) {
            // While such a source is set, getFilePath() reads this file name and not the
            // resource's own path, so this is the field that moves the resource.
            copy->filename.setValue(context, newPath.toStdString());
        }
    });
}

void ResourceListener::setColorSpace(const std::string& colorSpace)
{
    const ResourceBox target = resource;
    runUndoableEdit(trResource("modify color space"), [target, &colorSpace](Data::ModificationContext& context) {
        if (target)
            target->colorSpace.setValue(context, colorSpace);
    });
}

void ResourceListener::setCookedFormat(unsigned int format)
{
    const ResourceBox target = resource;
    runUndoableEdit(trResource("Modify cooked format"), [target, format](Data::ModificationContext& context) {
        // The listener's constructor hooks this attribute to cookingListener, so a change surfaces
        // as cookingAttributeChanged and leaves the resolvers alone.
        if (target)
            target->cookedFormat.setValue(context, format);
    });
}

void ResourceListener::setCookedQuality(float quality)
{
    const ResourceBox target = resource;
    runUndoableEdit(trResource("modify cooked quality"), [target, quality](Data::ModificationContext& context) {
        // Stored as a vector of one component, which getCookedQuality() unpacks with [0].
        if (target)
            target->cookedQuality.setValue(context, Data::Vec<float, 1>{quality});
    });
}

// Unlike the cooked format and quality, this attribute and the colour space have no bridge in
// ResourceListener, so changing them emits no cookingAttributeChanged.
void ResourceListener::setPremultipliedAlpha(bool premultiplied)
{
    const ResourceBox target = resource;
    runUndoableEdit(trResource("modify alpha premult"), [target, premultiplied](Data::ModificationContext& context) {
        if (target)
            target->premultipliedAlpha.setValue(context, premultiplied);
    });
}

} // namespace Zelk::QLMDataControl
