#include "platform/mdl_runtime/src/distillation/Baker.h"

#include "core/cpus/ThreadSignalStack.h"
#include "core/cpus/UsableCpus.h"
#include "platform/mdl_runtime/src/evaluation/RowProgram.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace mdlrt {
namespace {

using mi::Sint32;
using mi::Uint32;

// The pixel type a result type bakes to; null when it has none.
const char* pixelTypeOf(const EvalValue& shape)
{
    switch (shape.kind) {
    case EvalValue::Bool:
    case EvalValue::Int:
    case EvalValue::Enum:
    case EvalValue::Float:
    case EvalValue::Double: return "Float32";
    case EvalValue::Color: return "Rgb_fp";
    case EvalValue::Vector:
        switch (shape.size) {
        case 2: return "Float32<2>";
        case 3: return "Float32<3>";
        default: return "Float32<4>";
        }
    default: return nullptr;
    }
}

// The floats a texel of a float pixel type holds, which a tile's data keeps packed row by row;
// 0 for the other types, whose texels are encoded through ITile::set_pixel.
Uint32 floatsPerTexel(const char* pixelType)
{
    if (!pixelType)
        return 0;
    const std::string_view type(pixelType);
    if (type == "Float32")
        return 1;
    if (type == "Float32<2>")
        return 2;
    if (type == "Float32<3>" || type == "Rgb_fp")
        return 3;
    if (type == "Float32<4>" || type == "Color")
        return 4;
    return 0;
}

// Sample i of n inside a texel: a k x k grid of strata (k = ceil(sqrt(n))), row by row.
void stratum(Uint32 i, Uint32 n, double& sx, double& sy)
{
    const auto k = static_cast<Uint32>(std::ceil(std::sqrt(static_cast<double>(n))));
    sx = ((i % k) + 0.5) / k;
    sy = ((i / k) + 0.5) / k;
}

class Baker final : public mi::base::Interface_implement<nl::IBaker> {
public:
    Baker(std::shared_ptr<const EvalProgram> program, std::unique_ptr<const RowProgram> rows,
          std::shared_ptr<const RuntimeLog> log, const char* pixelType, std::shared_ptr<SharedTexels> shared)
        : m_program(std::move(program)),
          m_rows(std::move(rows)),
          m_log(std::move(log)),
          m_pixelType(pixelType),
          m_shared(std::move(shared))
    {
    }

    // A bake in one frame: what reads neither texture nor position is one value.
    bool is_uniform() const override { return m_program->isTexelInvariant(); }
    const char* get_pixel_type() const override { return m_pixelType; }

    Sint32 bake_constant(mi::IData* value, Uint32 samples) const override
    {
        if (!value)
            return -1;
        float rgba[4];
        std::string error;
        EvalScratch scratch;
        if (!average(0.0, 0.0, 1.0, 1.0, samples, rgba, error, scratch)) {
            logError(error);
            return -2;
        }
        const std::string_view type = value->get_type_name();
        if (type == "Color") {
            mi::base::Handle<mi::IColor> color(value->get_interface<mi::IColor>());
            if (!color)
                return -1;
            color->set_value(mi::Color_struct{rgba[0], rgba[1], rgba[2], 1.0f});
        } else if (type == "Float32<3>") {
            mi::base::Handle<mi::IFloat32_3> vector(value->get_interface<mi::IFloat32_3>());
            if (!vector)
                return -1;
            vector->set_value(mi::Float32_3_struct{rgba[0], rgba[1], rgba[2]});
        } else if (type == "Float32") {
            mi::base::Handle<mi::IFloat32> scalar(value->get_interface<mi::IFloat32>());
            if (!scalar)
                return -1;
            scalar->set_value(rgba[0]);
        } else if (type == "Boolean") {
            mi::base::Handle<mi::IBoolean> flag(value->get_interface<mi::IBoolean>());
            if (!flag)
                return -1;
            flag->set_value(rgba[0] != 0.0f);
        } else {
            return -1;
        }
        return 0;
    }

    bool compiled() const { return static_cast<bool>(m_rows); }

    Sint32 bake_texture(nl::ICanvas* canvas, Uint32 samples) const override { return bake(canvas, 0, 0, samples, 0); }
    Sint32 bake_texture_rows(nl::ICanvas* band, Uint32 firstRow, Uint32 height, Uint32 samples) const override
    {
        return bake(band, firstRow, height, samples, 0);
    }

    // The tile's rows are the rows [firstRow, firstRow + its height) of a texture `fullHeight`
    // rows high (0: the tile's own height).
    Sint32 bake(nl::ICanvas* canvas, Uint32 firstRow, Uint32 fullHeight, Uint32 samples, unsigned threads) const
    {
        if (!canvas)
            return -1;
        const mi::base::Handle<nl::ITile> tile(canvas->get_tile(0));
        if (!tile)
            return -1;
        const Uint32 width = tile->get_resolution_x();
        const Uint32 bandHeight = tile->get_resolution_y();
        // The texture's height, and the end of the rows to bake.
        const Uint32 height = fullHeight == 0 ? bandHeight : fullHeight;
        if (firstRow > height || bandHeight > height - firstRow)
            return -1;
        const Uint32 end = firstRow + bandHeight;
        // The usable CPUs, as every other pool of the program counts them; no more than rows.
        if (threads == 0)
            threads = std::max(1u, Zelk::Core::usableCpuCount());
        threads = std::min<unsigned>(threads, std::max<Uint32>(bandHeight, 1));
        // The values this band shares with the bakes of the material's other maps.
        const std::shared_ptr<SharedTexels::Values> shared =
            m_rows && m_shared
                ? m_shared->of({firstRow, bandHeight, width, height, std::max<Uint32>(samples, 1)}, RowProgram::Block)
                : nullptr;
        std::atomic<Uint32> nextRow{firstRow};
        std::atomic<bool> failed{false};
        std::mutex errorMutex;
        Uint32 errorRow = height;
        std::string firstError;
        nl::ITile* target = tile.get();
        // A float tile takes a baked row straight into its data, without a call per texel.
        const Uint32 floats = floatsPerTexel(target->get_type());
        auto* data = floats ? static_cast<float*>(target->get_data()) : nullptr;
        auto store = [&](Uint32 y, const float* rgba) {
            if (!data) {
                for (Uint32 x = 0; x < width; ++x)
                    target->set_pixel(x, y, &rgba[static_cast<std::size_t>(x) * 4]);
                return;
            }
            float* texel = data + static_cast<std::size_t>(y) * width * floats;
            if (floats == 4) {
                std::copy_n(rgba, static_cast<std::size_t>(width) * 4, texel);
                return;
            }
            for (Uint32 x = 0; x < width; ++x, texel += floats, rgba += 4)
                std::copy_n(rgba, floats, texel);
        };
        auto work = [&] {
            std::vector<float> row(static_cast<std::size_t>(width) * 4);
            std::string error;
            EvalScratch scratch;
            RowScratch rows;
            // The first failing row's reason is kept, whichever thread meets it first.
            auto fail = [&](Uint32 y) {
                std::lock_guard lock(errorMutex);
                if (y < errorRow) {
                    errorRow = y;
                    firstError = error;
                }
                failed = true;
            };
            // A row's texels, through the compiled program where the map compiled, else one by one
            // through the interpreter; row 0 is the top of the image: v = 1 there.
            auto bakeRow = [&](Uint32 y) {
                if (m_rows)
                    return compiledRow(y, width, height, samples, row.data(), error, rows, shared.get(), y - firstRow);
                for (Uint32 x = 0; x < width; ++x)
                    if (!average(static_cast<double>(x) / width, 1.0 - static_cast<double>(y + 1) / height, 1.0 / width,
                                 1.0 / height, samples, &row[static_cast<std::size_t>(x) * 4], error, scratch))
                        return false;
                return true;
            };
            for (Uint32 y = nextRow++; y < end && !failed; y = nextRow++) {
                if (!bakeRow(y)) {
                    fail(y);
                    return;
                }
                store(y - firstRow, row.data());
            }
        };
        std::vector<std::thread> pool;
        try {
            for (unsigned i = 1; i < threads; ++i)
                pool.emplace_back([&work] {
                    const Zelk::Core::ThreadSignalStack signalStack;
                    work();
                });
        } catch (const std::system_error&) {
            // No more threads to be had (a want of memory): rows are taken one at a time, so
            // the threads started bake the same image.
        }
        work();
        for (std::thread& t : pool)
            t.join();
        if (failed) {
            logError(firstError);
            return -2;
        }
        return 0;
    }

private:
    // The mean of `samples` stratified samples over the cell [u0, u0 + du] x [v0, v0 + dv].
    bool average(double u0, double v0, double du, double dv, Uint32 samples, float* rgba, std::string& error,
                 EvalScratch& scratch) const
    {
        samples = std::max<Uint32>(samples, 1);
        double sum[4] = {0, 0, 0, 0};
        EvalValue result;
        for (Uint32 i = 0; i < samples; ++i) {
            double sx = 0.5, sy = 0.5;
            stratum(i, samples, sx, sy);
            if (!m_program->evaluate(SampleState{u0 + sx * du, v0 + sy * dv}, result, error, &scratch))
                return false;
            const int count = std::min(result.count(), 4);
            for (int c = 0; c < 4; ++c)
                sum[c] += c < count ? result.n[static_cast<std::size_t>(c)] : (c == 3 ? 1.0 : 0.0);
        }
        for (int c = 0; c < 4; ++c)
            rgba[c] = static_cast<float>(sum[c] / samples);
        return true;
    }

    // Row y's texels by the compiled program: its samples block by block, each texel's mean
    // summed in the order `average` sums it.
    bool compiledRow(Uint32 y, Uint32 width, Uint32 height, Uint32 samples, float* row, std::string& error,
                     RowScratch& scratch, SharedTexels::Values* shared, Uint32 bandRow) const
    {
        samples = std::max<Uint32>(samples, 1);
        const std::size_t total = static_cast<std::size_t>(width) * samples;
        // Each stratum's step into its texel along u and its v, the same for every texel of the row.
        std::vector<std::array<double, 2>> strata(samples);
        for (Uint32 i = 0; i < samples; ++i) {
            double sx = 0.5, sy = 0.5;
            stratum(i, samples, sx, sy);
            strata[i] = {sx * (1.0 / width), 1.0 - static_cast<double>(y + 1) / height + sy * (1.0 / height)};
        }
        SampleState states[RowProgram::Block];
        double sum[4] = {0, 0, 0, 0};
        Uint32 x = 0, i = 0;
        for (std::size_t first = 0; first < total; first += RowProgram::Block) {
            const std::size_t count = std::min(total - first, RowProgram::Block);
            for (std::size_t k = 0; k < count; ++k) {
                states[k] = SampleState{static_cast<double>(x) / width + strata[i][0], strata[i][1]};
                if (++i == samples) {
                    i = 0;
                    ++x;
                }
            }
            const RowProgram::Sharing sharing{
                shared, shared ? bandRow * shared->blocksPerRow() + first / RowProgram::Block : 0};
            const EvalValue* values = m_rows->evaluate(states, count, scratch, error, &sharing);
            if (!values)
                return false;
            if (samples == 1) {
                // A texel of one sample: its mean is 0 + the sample (a negative zero's sum is +0),
                // without the division and the test of where a texel ends a sample.
                float* rgba = row + first * 4;
                for (std::size_t k = 0; k < count; ++k, rgba += 4) {
                    const int components = std::min(values[k].count(), 4);
                    for (int c = 0; c < 4; ++c)
                        rgba[c] = static_cast<float>(
                            0.0 + (c < components ? values[k].n[static_cast<std::size_t>(c)] : (c == 3 ? 1.0 : 0.0)));
                }
                continue;
            }
            for (std::size_t k = 0; k < count; ++k) {
                const int components = std::min(values[k].count(), 4);
                for (int c = 0; c < 4; ++c)
                    sum[c] += c < components ? values[k].n[static_cast<std::size_t>(c)] : (c == 3 ? 1.0 : 0.0);
                if ((first + k + 1) % samples == 0) {
                    float* rgba = row + (first + k) / samples * 4;
                    for (int c = 0; c < 4; ++c) {
                        rgba[c] = static_cast<float>(sum[c] / samples);
                        sum[c] = 0;
                    }
                }
            }
        }
        return true;
    }

    void logError(const std::string& text) const
    {
        if (m_log)
            m_log->error("Baking failed: " + text);
    }

    std::shared_ptr<const EvalProgram> m_program;
    std::unique_ptr<const RowProgram> m_rows; // null: the texels are interpreted
    std::shared_ptr<const RuntimeLog> m_log;
    const char* m_pixelType;
    std::shared_ptr<SharedTexels> m_shared; // null: nothing shared
};

} // namespace

mi::base::Handle<const nl::IBaker> makeBaker(std::shared_ptr<const EvalProgram> program,
                                             std::shared_ptr<const RuntimeLog> log, std::string& error,
                                             std::shared_ptr<SharedTexels> shared)
{
    const char* pixelType = pixelTypeOf(evalDefault(program->resultType()));
    if (!pixelType) {
        error = "values of type '" + types::signatureName(program->resultType()) + "' cannot be baked";
        return {};
    }
    // The interpreter is the compiled program's reference: VORNIK_BAKE_INTERPRETER=1 bakes by it.
    std::unique_ptr<const RowProgram> rows;
    const char* interpret = std::getenv("VORNIK_BAKE_INTERPRETER");
    if (!program->isTexelInvariant() && !(interpret && std::string_view(interpret) == "1")) {
        std::string why;
        rows = RowProgram::compile(program, why);
        if (!rows && log)
            log->info("The bake is interpreted: " + why + ".");
        if (rows && log)
            for (const std::string& body : rows->interpretedBodies())
                log->info("The bake interprets a statement body sample by sample, " + body + ".");
    }
    return mi::base::Handle<const nl::IBaker>(
        new Baker(std::move(program), std::move(rows), std::move(log), pixelType, std::move(shared)));
}

bool bakesCompiled(const nl::IBaker& baker)
{
    const auto* ours = dynamic_cast<const Baker*>(&baker);
    return ours && ours->compiled();
}

Sint32 bakeTexture(const nl::IBaker& baker, nl::ICanvas* canvas, Uint32 samples, unsigned threads)
{
    const auto* ours = dynamic_cast<const Baker*>(&baker);
    return ours ? ours->bake(canvas, 0, 0, samples, threads) : baker.bake_texture(canvas, samples);
}

} // namespace mdlrt
