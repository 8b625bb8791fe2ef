#pragma once
// The controller of one MDL annotation: its signature and argument parameter controllers.

#include "data/listener/Listener.h"
#include "package/mdl/MDLOperand.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {
class Data;
} // namespace Zelk::IRay

namespace Dyx::MDLDataControl {

class MDLAnnotationParamController;

// One MDL annotation: a parameter controller per argument (made once, at construction, in
// argument order), its signature, and the first argument's value read and written.
class MDLAnnotationController : public QObject
{
    Q_OBJECT

public:
    using AnnotationBox = Zelk::Data::DataPointerBox<MDLData::Content::MDLAnnotation>;
    using ParameterPtr = std::shared_ptr<MDLAnnotationParamController>;

    explicit MDLAnnotationController(const AnnotationBox& annotation);
    ~MDLAnnotationController() override;

    // Reads as empty once the annotation is deleted.
    const AnnotationBox& getAnnotation() const { return annotation; }
    const std::vector<ParameterPtr>& getParameterControllers() const { return parameters; }
    // The first parameter of exactly that operand name; empty when none.
    ParameterPtr getParameterController(const std::string& name) const;
    // The annotation's "mdl_path" in database form; empty once the annotation is gone.
    std::string getSignature() const;
    // The first argument's value; empty for an annotation without arguments.
    std::shared_ptr<Zelk::IRay::Data> getValue() const;
    // "Change MDL node value" on the first argument; false without arguments.
    bool setValue(const std::shared_ptr<Zelk::IRay::Data>& value);

signals:
    // Once per data message about a change below the annotation.
    void parametersModified();

private:
    AnnotationBox annotation;
    std::vector<ParameterPtr> parameters;
    // Declared last so that it detaches first: no message reaches a half-destroyed controller.
    Zelk::Data::ListenerBridge<7, 1> bridge;
};

} // namespace Dyx::MDLDataControl
