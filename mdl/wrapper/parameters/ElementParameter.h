#pragma once
// One parameter of a definition, call or instance, and the parameter table of an element.

#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zelk::IRay {

class AnnotationsController;
class Context;
class Texture;
class MDLTypeBase;

// A texture parameter whose annotations (`annotated` answers for one signature) name no usage
// is used as what its name says: it is given impliedUsageAnnotation with its name as the hint.
extern const char* const impliedUsageAnnotation;
bool takesImpliedUsage(const MDLTypeBase* type, const std::function<bool(const std::string&)>& annotated);

// Free-form values callers keep with a parameter or an instance.
using MetadataDict = std::unordered_map<std::string, QVariant>;

// One parameter of a definition, function call or material instance: name, type, the
// annotations controller of the parameter, metadata and the texture attached to it. The
// annotations controller and the metadata are made at the first request: most parameters
// (those of the calls an export evaluates) are never asked for either.
class ElementParameter : public QObject
{
    Q_OBJECT

public:
    // Without annotations controller.
    ElementParameter(std::string name, std::shared_ptr<MDLTypeBase> type);
    // A parameter of the database element ownerDBName, whose annotations it reads; a texture
    // parameter without usage annotation gets an added "::anno::usage(string)" whose hint is
    // its name.
    ElementParameter(std::string name, std::shared_ptr<MDLTypeBase> type, Context* context, std::shared_ptr<const std::string> ownerDBName);

    const std::string& getName() const { return name; }
    std::shared_ptr<MDLTypeBase> getType() const { return type; }
    std::shared_ptr<AnnotationsController> getAnnotationsController() const;
    std::shared_ptr<MetadataDict> getMetadata() const;
    std::shared_ptr<Texture> getTexture() const { return texture; }
    // Signals around the change; the same texture (or none again) changes nothing.
    void setTexture(const std::shared_ptr<Texture>& newTexture);

    bool isTexture() const;
    bool isUniform() const;
    // Texture parameters take a texture; other varying ones need a sampling function for
    // their type.
    bool canAttachTexture(Context* context) const;

    // These read the element's own annotations (added ones are not seen) and need the
    // annotations controller. The first usage or sampler-usage text; empty without.
    std::string getUsage() const;
    std::vector<std::string> getUsages() const;
    // Gamma code of the gamma_type annotation: 0 default, 1 sRGB, 2 linear, 3 unspecified.
    int getGammaType() const;

signals:
    void signalTextureAboutToChanged();
    void signalTextureChanged();

private:
    std::string name;
    std::shared_ptr<MDLTypeBase> type;
    Context* context = nullptr;
    std::shared_ptr<const std::string> owner;
    // Made at the first request, once even when readers ask at the same time, as the
    // parameter table that holds it is made.
    mutable std::once_flag annotationsMade;
    mutable std::shared_ptr<AnnotationsController> annotations;
    mutable std::once_flag metadataMade;
    mutable std::shared_ptr<MetadataDict> metadata;
    std::shared_ptr<Texture> texture;
};

// The parameters of one element in its order; lookups take the first entry of a name.
class ParameterTable : public std::vector<std::shared_ptr<ElementParameter>>
{
public:
    void add(std::shared_ptr<ElementParameter> parameter);
    std::shared_ptr<ElementParameter> findByName(const std::string& name) const;
    // -1 when there is none.
    int indexOf(const std::string& name) const;
};

} // namespace Zelk::IRay
