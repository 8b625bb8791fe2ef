#pragma once
// The annotations of a graph, constant or input, found by name and edited as undoable commands.

#include "data/listener/Listener.h"
#include "package/mdl/MDLOperand.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Zelk::IRay {
class Data;
class MDLTypeBase;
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
    static const std::string authorSignature;
    static const std::string contributorSignature;
    static const std::string hiddenSignature;
    static const std::string samplerUsageSignature;
    static const std::string visibleByDefaultSignature;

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
    void addStandardParameterAnnotations(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& parameterType);

    // The standard annotations by meaning. Getters answer empty (or false, 0) when the list
    // holds none; setters open a command group named after them and create the annotation
    // when missing (its own "Add new MDL annotation").
    AnnotationPtr getAnnotation(const std::string& signature) const;
    // The annotation of that name, else a new one of that signature with one string parameter.
    AnnotationPtr getOrCreateAnnotation(const std::string& signature, const std::string& parameterName);

    std::vector<AnnotationPtr> getAuthorAnnotations() const { return findAnnotations(authorSignature); }
    std::vector<AnnotationPtr> getContributorAnnotations() const { return findAnnotations(contributorSignature); }
    AnnotationPtr getCopyrightNoticeAnnotation() const { return getAnnotation(copyrightNoticeSignature); }
    AnnotationPtr getDescriptionAnnotation() const { return getAnnotation(descriptionSignature); }
    AnnotationPtr getDisplayNameAnnotation() const { return getAnnotation(displayNameSignature); }
    AnnotationPtr getGammaTypeAnnotation() const { return getAnnotation(gammaTypeSignature); }
    AnnotationPtr getHiddenAnnotation() const { return getAnnotation(hiddenSignature); }
    AnnotationPtr getInGroupAnnotation() const { return getAnnotation(inGroupSignature); }
    AnnotationPtr getKeywordsAnnotation() const { return getAnnotation(keyWordsSignature); }
    // The usage annotation, else the sampler usage one.
    AnnotationPtr getUsageAnnotation() const;
    AnnotationPtr getVisibleByDefaultAnnotation() const { return getAnnotation(visibleByDefaultSignature); }

    // First-parameter texts of every author (contributor) annotation, in list order.
    QList<std::string> getAuthors() const;
    QList<std::string> getContributors() const;
    std::string getCopyrightNotice() const;
    QString getDescription() const;
    QString getDisplayName() const;
    int getGammaType() const;
    bool isHidden() const { return getHiddenAnnotation() != nullptr; }
    // The non-empty group texts in parameter order.
    QList<std::string> getInGroup() const;
    QList<std::string> getKeywords() const;
    std::string getUsage() const;
    bool isVisibleByDefault() const;

    AnnotationPtr createAuthorAnnotation();
    AnnotationPtr createContributorAnnotation();
    AnnotationPtr getOrCreateCopyrightNoticeAnnotation();
    AnnotationPtr getOrCreateDescriptionAnnotation();
    AnnotationPtr getOrCreateDisplayNameAnnotation();
    AnnotationPtr getOrCreateGammaTypeAnnotation();
    AnnotationPtr getOrCreateHiddenAnnotation();
    AnnotationPtr getOrCreateInGroupAnnotation();
    AnnotationPtr getOrCreateKeywordsAnnotation();
    // An existing sampler usage annotation before a new usage one.
    AnnotationPtr getOrCreateUsageAnnotation();
    AnnotationPtr getOrCreateVisibleByDefaultAnnotation();

    // The i-th text into the i-th annotation: missing ones are added, surplus ones removed.
    void setAuthors(const QList<std::string>& authors);
    void setContributors(const QList<std::string>& contributors);
    void setCopyrightNotice(const std::string& text);
    void setDescription(const QString& text);
    void setDisplayName(const QString& text);
    // False, with no command, for a value that is no gamma mode.
    bool setGammaType(int gammaType);
    // Adds or removes the hidden annotation.
    void setHidden(bool hidden);
    // Up to three texts into group, subgroup and subsubgroup; later parameters keep theirs.
    void setInGroup(const QList<std::string>& groups);
    void setKeywords(const QList<std::string>& words);
    void setSamplerUsage(const std::string& usage);
    void setVisibleByDefault(bool visible);

    // Soft (hard false) or hard range, found by name whatever its value type.
    AnnotationPtr getRangeAnnotation(bool hard) const;
    AnnotationPtr getSoftRangeAnnotation() const { return getRangeAnnotation(false); }
    AnnotationPtr getHardRangeAnnotation() const { return getRangeAnnotation(true); }
    // The value of "min" ("max"); empty when the annotation or the parameter is missing.
    std::shared_ptr<Zelk::IRay::Data> getRangeMin(bool hard) const;
    std::shared_ptr<Zelk::IRay::Data> getRangeMax(bool hard) const;
    void getRange(bool hard, std::shared_ptr<Zelk::IRay::Data>& min, std::shared_ptr<Zelk::IRay::Data>& max) const;
    // Created for the value's type when missing; each write is its own undo step.
    bool setRangeMin(bool hard, const std::shared_ptr<Zelk::IRay::Data>& value);
    bool setRangeMax(bool hard, const std::shared_ptr<Zelk::IRay::Data>& value);
    bool setRange(bool hard, const std::shared_ptr<Zelk::IRay::Data>& min, const std::shared_ptr<Zelk::IRay::Data>& max);
    static bool setRangeValues(const AnnotationPtr& range, const std::shared_ptr<Zelk::IRay::Data>& min,
                               const std::shared_ptr<Zelk::IRay::Data>& max);
    // "min" and "max" of that type.
    AnnotationPtr getOrCreateRangeAnnotation(bool hard, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type);
    AnnotationPtr getOrCreateSoftRangeAnnotation(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type)
    {
        return getOrCreateRangeAnnotation(false, type);
    }
    AnnotationPtr getOrCreateHardRangeAnnotation(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type)
    {
        return getOrCreateRangeAnnotation(true, type);
    }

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
    // setAuthors and setContributors.
    void setTexts(const QString& command, const std::string& signature, const QList<std::string>& texts);
    // "Add new MDL annotation" at the end of the list, whatever is there already.
    MDLData::Content::MDLAnnotation* appendAnnotation(const std::string& signature, const std::vector<Parameter>& parameters);

    ListBox list;
    std::vector<AnnotationPtr> controllers;
    // Declared last so that it detaches first.
    Zelk::Data::ListenerBridge<2, 153> bridge;
};

} // namespace Dyx::MDLDataControl
