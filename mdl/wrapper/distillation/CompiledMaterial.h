#pragma once
// A material instance compiled into the runtime's database, kept there as long as its wrapper.

#include <memory>
#include <string>

namespace mi::neuraylib {
class ICompiled_material;
}

namespace Zelk::Core {
class ProgressCB;
}

namespace Zelk::IRay {

class Context;
class MaterialInstance;

// One material instance compiled into the runtime's database under a name of its own; the
// compiled material stays there exactly as long as this wrapper. Readers open a transaction
// on getContext and access it by getDBName.
class CompiledMaterial
{
public:
    // mode 0 compiles the instance, 1 its class (any other mode compiles nothing). Empty when
    // nothing was compiled or the name is taken. Why the runtime did not compile it goes to
    // `failure` when one is given (nothing is logged then), else to the log. progress, when
    // given, hears the part of the compile done (the reading of its textures, most of it).
    [[nodiscard]] static std::shared_ptr<CompiledMaterial> create(const MaterialInstance& instance, const std::string& name, int mode,
                                                    float metersPerSceneUnit, float wavelengthMin,
                                                    float wavelengthMax, std::string* failure = nullptr,
                                                    Core::ProgressCB* progress = nullptr);

    ~CompiledMaterial();
    CompiledMaterial(const CompiledMaterial&) = delete;
    CompiledMaterial& operator=(const CompiledMaterial&) = delete;

    const std::string& getDBName() const;
    Context* getContext() const;

private:
    class Data;
    explicit CompiledMaterial(Data* data);

    Data* data;
};

} // namespace Zelk::IRay
