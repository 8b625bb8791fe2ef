#pragma once

#include "data/listener/Listener.h"
#include "mdl/content/MDLOperand.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Zelk::IRay {
class Data;
class Type;
} // namespace Zelk::IRay

namespace Dyx::MDLDataControl {

// The annotations of a graph, a constant or an input, found by name (the signature without
// its parameter list) and edited as undoable commands.
class MDLAnnotationController;

class MDLAnnotationListController : public QObject
{
    Q_OBJECT

public:
    using ListBox = Zelk::Data::DataPointerBox<MDLData::Content::MDLAnnotationList>;
    // A parameter of a new annotation: its name and its initial value.
    using Parameter = std::pair<std::string, std::shared_ptr<Zelk::IRay::Data>>;

    using AnnotationPtr = std::shared_ptr<MDLAnnotationController>;

    explicit MDLAnnotationListController(const ListBox& list);
    ~MDLAnnotationListController() override;

    static const std::string copyrightNoticeSignature;
    static const std::string descriptionSignature;
    static const std::string displayNameSignature;
    static const std::string inGroupSignature;
    static const std::string keyWordsSignature;
    static const std::string usageSignature;
    static const std::string gammaTypeSignature;

    const ListBox& getAnnotationList() const { return list; }
    // The first annotation of the signature's name; null when none.
    MDLData::Content::MDLAnnotation* findAnnotation(const std::string& signature) const;
    // One controller per annotation, in list order; a moved annotation keeps its controller.
    const std::vector<AnnotationPtr>& getAnnotationControllers() const { return controllers; }
    // The controllers of every annotation of the signature's name, in list order.
    std::vector<AnnotationPtr> findAnnotations(const std::string& signature) const;
    // The controller of that annotation; empty when it is not in the list.
    AnnotationPtr getAnnotationController(const MDLData::Content::MDLAnnotation* annotation) const;
    // "Remove MDL annotation"; nothing for a controller that is not in the list. An edit of
    // the soft or hard range annotation corrects the other in the same undo step: the hard
    // range widens to hold an edited soft range, the soft range shrinks into an edited hard
    // one, and a range whose max fell below its min collapses onto the edited bound.
    void removeAnnotation(const AnnotationPtr& controller);
    // "Add new MDL annotation" at the end of the list, unless one of that name is there.
    MDLData::Content::MDLAnnotation* getOrCreateAnnotation(const std::string& signature,
                                                           const std::vector<Parameter>& parameters);
    // The text form of the first parameter of the annotation; empty when absent.
    std::string getText(const std::string& signature) const;
    // Writes a string into the first parameter, creating the annotation with that parameter
    // name when missing; false when nothing could be written.
    bool setText(const std::string& signature, const std::string& parameterName, const std::string& text);

    // The five annotations every MDL graph carries: description, in-group, display name,
    // key words and copyright notice, each added on its own when missing.
    void addStandardGraphAnnotations();
    // Description, display name and in-group of an exposed parameter; for colours, floats,
    // float3 and textures also usage and gamma type.
    void addStandardParameterAnnotations(const std::shared_ptr<Zelk::IRay::Type>& parameterType);

signals:
    // The controllers were rebuilt after annotations came, went or moved.
    void signalListChanged();

private:
    void onListChanged(const Zelk::Data::DataMessage& message);
    // Keeps the soft range annotation inside the hard range one after either was edited,
    // inside the modification of the edit.
    void keepRangesConsistent(const Zelk::Data::DataMessage& message);
    // One controller per annotation in list order, keeping those of annotations still there.
    void rebuildControllers();

    ListBox list;
    std::vector<AnnotationPtr> controllers;
    // Declared last so that it detaches first.
    Zelk::Data::ListenerBridge<2, 153> bridge;
};

} // namespace Dyx::MDLDataControl
