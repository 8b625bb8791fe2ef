#pragma once

#include "mdl/content/MDLOperand.h"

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
class MDLAnnotationListController
{
public:
    using ListBox = Zelk::Data::DataPointerBox<MDLData::Content::MDLAnnotationList>;
    // A parameter of a new annotation: its name and its initial value.
    using Parameter = std::pair<std::string, std::shared_ptr<Zelk::IRay::Data>>;

    explicit MDLAnnotationListController(const ListBox& list);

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

private:
    ListBox list;
};

} // namespace Dyx::MDLDataControl
