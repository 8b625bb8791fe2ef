// CPU baking throughput of the MDL runtime: a 1024 x 1024 map of a ::base::file_texture
// lookup mixed with a constant, on 1 and 8 threads, beside copying the canvas's bytes in
// the same run as the baseline. Run: build/bench/mdl_bake_bench

#include "platform/mdl_runtime/src/distillation/Baker.h"
#include "platform/mdl_runtime/src/resources/TiledCanvas.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace mdlrt;

namespace {

constexpr mi::Uint32 kSide = 1024;
constexpr mi::Uint32 kTextureSide = 512;
constexpr auto kNative = static_cast<nl::IFunction_definition::Semantics>(0xB00);

void reportMegapixels(benchmark::State& state)
{
    // One iteration covers 1024 * 1024 = 1048576 pixels, about 1.05 MP, and kIsRate divides the
    // total by the measured time: ten iterations in one second give about 10.5 MP/s.
    state.counters["MP/s"] = benchmark::Counter(double(kSide) * kSide * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

// The expression lerp(file_texture(tex, uvw: coordinate_source()).tint, color(0.2, 0.4, 0.6), 0.25)
// with the definitions its calls name.
struct TexturedExpression {
    CompiledData data;
    ExpressionHandle root;

    TexturedExpression()
    {
        auto resources = std::make_shared<CompiledResources>();
        auto pixels = std::make_shared<TexturePixels>();
        pixels->width = pixels->height = kTextureSide;
        pixels->rgba.resize(std::size_t(kTextureSide) * kTextureSide * 4);
        // A fixed multiplicative pattern instead of random numbers gives the same texels on every
        // run, from 0 to 0.999: i = 1 gives 2654435761 % 1000 = 761, so 0.761.
        for (std::size_t i = 0; i < pixels->rgba.size(); ++i)
            pixels->rgba[i] = float((i * 2654435761u) % 1000) / 1000.0f;
        resources->textures["map"] = pixels;
        // data shares this object rather than copying it, so the definitions that call adds to
        // resources further down are seen through data as well.
        data.resources = resources;

        const TypeHandle f3 = types::vectorType(types::floatType().get(), 3);
        const TypeHandle f2 = types::vectorType(types::floatType().get(), 2);
        const TypeHandle wrapMode = types::enumType("::tex::wrap_mode", {{"wrap_clamp", 0, {}}, {"wrap_repeat", 1, {}}});
        const TypeHandle monoMode = types::enumType("::base::mono_mode", {{"mono_alpha", 0, {}}, {"mono_average", 1, {}}});
        const TypeHandle info = types::structType("::base::texture_coordinate_info",
                                                  {{"position", f3, {}}, {"tangent_u", f3, {}}, {"tangent_v", f3, {}}});
        const TypeHandle result = types::structType("::base::texture_return", {{"tint", types::colorType(), {}},
                                                                               {"mono", types::floatType(), {}}});
        auto constant = [](ValueHandle v) { return ExpressionHandle(expressions::makeConstant(v)); };
        // Builds a call expression and stores the definition it names under the same full string,
        // signature included, so the two must not drift apart.
        auto call = [&](const std::string& name, const TypeHandle& type, std::vector<std::pair<std::string, ExpressionHandle>> args,
                        nl::IFunction_definition::Semantics semantic) {
            auto def = std::make_shared<DefinitionData>();
            def->dbName = name;
            // The signature is cut off first because it may hold :: itself. For the file_texture
            // call the last :: is then the one before file_texture, which leaves mdl::base as the
            // module.
            const std::string plain = name.substr(0, name.find('('));
            def->moduleDbName = plain.substr(0, plain.rfind("::"));
            def->semantic = semantic;
            def->returnType = type;
            ExpressionListHandle list = expressions::makeList();
            for (auto& [parameter, value] : args) {
                // The parameter's type is read from the argument, so definition and argument list
                // agree in names, types and order.
                def->parameters.push_back({parameter, TypeHandle(value->get_type()), {}, {}});
                list->add_expression(parameter.c_str(), value.get());
            }
            resources->definitions[name] = def;
            return ExpressionHandle(expressions::makeDirectCall(type, name, list));
        };
        const ExpressionHandle uvw = call("mdl::base::coordinate_source(::base::texture_coordinate_system,int)", info, {},
                                          nl::IFunction_definition::DS_UNKNOWN);
        const ValueHandle crop = values::makeCompound(f2.get(), {values::makeFloat(0.0f), values::makeFloat(1.0f)});
        // The resource value uses "map", the key the pixels were stored under. Offset 0 and scale
        // 1 leave the looked-up colour as it is, and enum value 1 selects wrap_repeat in both
        // directions.
        const ExpressionHandle texture = call(
            "mdl::base::file_texture(texture_2d,color,color,::base::mono_mode,::base::texture_coordinate_info,float2,float2,"
            "::tex::wrap_mode,::tex::wrap_mode,bool)",
            result,
            {{"texture", constant(values::makeResource(types::textureType(nl::IType_texture::TS_2D).get(), "map"))},
             {"color_offset", constant(values::makeColor(0, 0, 0))},
             {"color_scale", constant(values::makeColor(1, 1, 1))},
             {"mono_source", constant(values::makeEnum(monoMode.get(), 0))},
             {"uvw", uvw},
             {"crop_u", constant(crop)},
             {"crop_v", constant(values::clone(crop.get()))},
             {"wrap_u", constant(values::makeEnum(wrapMode.get(), 1))},
             {"wrap_v", constant(values::makeEnum(wrapMode.get(), 1))},
             {"clip", constant(values::makeBool(false))}},
            nl::IFunction_definition::DS_UNKNOWN);
        const ExpressionHandle tint =
            call("mdl::base::texture_return.tint(::base::texture_return)", types::colorType(), {{"s", texture}},
                 nl::IFunction_definition::DS_INTRINSIC_DAG_FIELD_ACCESS);
        // With l = 0.25 the result is three quarters tint and one quarter constant: a red tint of
        // 0.8 gives 0.8 * 0.75 + 0.2 * 0.25 = 0.65.
        root = call("mdl::math::lerp(color,color,float)", types::colorType(),
                    {{"a", tint}, {"b", constant(values::makeColor(0.2f, 0.4f, 0.6f))}, {"l", constant(values::makeFloat(0.25f))}},
                    kNative);
    }
};

void BM_BakeTexture(benchmark::State& state)
{
    TexturedExpression expression;
    std::string error;
    std::shared_ptr<const EvalProgram> program = EvalProgram::build(expression.root.get(), expression.data, error);
    // When build gives no program, makeBaker is not called, so whatever build left in error is
    // kept and the one check below covers both failures.
    mi::base::Handle<const nl::IBaker> baker = program ? makeBaker(program, nullptr, error) : mi::base::Handle<const nl::IBaker>();
    if (!baker) {
        state.SkipWithError(error.c_str());
        return;
    }
    mi::base::Handle<nl::ICanvas> canvas(createCanvas("Rgb_fp", kSide, kSide, 1, false, 0.0f));
    for (auto _ : state) {
        if (bakeTexture(*baker, canvas.get(), 1, static_cast<unsigned>(state.range(0))) != 0)
            state.SkipWithError("baking failed");
        benchmark::ClobberMemory();
    }
    reportMegapixels(state);
}
// Arg sets state.range(0), the thread count. Wall time is used because the CPU time measured by
// default is that of the calling thread alone and would miss work done on other threads.
BENCHMARK(BM_BakeTexture)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: copying the baked canvas's bytes (12 MiB) once.
void BM_CopyCanvasBytes(benchmark::State& state)
{
    // Three 4-byte floats a pixel, as in the Rgb_fp canvas: 1024 * 1024 * 12 = 12582912 bytes.
    const std::size_t bytes = std::size_t(kSide) * kSide * 12;
    // Both vectors are filled here, so their memory has been touched before timing starts and the
    // loop measures copying only.
    std::vector<unsigned char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        // Together with ClobberMemory this makes the copied bytes count as used, so the compiler
        // cannot drop the memcpy.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    reportMegapixels(state);
}
BENCHMARK(BM_CopyCanvasBytes)->Unit(benchmark::kMillisecond);

} // namespace
