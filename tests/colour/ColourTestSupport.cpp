/*
 * Turns lists of component values into pixel bytes and back, and gives the tests two outside
 * references: the processor's reciprocal instruction and the GLSL validator program. Both
 * conversions take their component size from the same helper, so encoding and then decoding with
 * one format returns integer codes unchanged and floats rounded to single precision.
 */
#include "ColourTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <xmmintrin.h>

using namespace Zelk::ColorManagement;

namespace VornikTest {

namespace {

// Bytes of one component of the format.
size_t componentBytes(PixelFormat format)
{
    // Relies on the order of the enum: 8-bit formats first, then the 2-byte ones, 16-bit and half
    // alike, and the 32-bit floats from Gray32F on.
    if (format <= BGRA8Alias)
        return 1;
    return format >= Gray32F ? 4 : 2;
}

} // namespace

std::vector<unsigned char> encodePixels(PixelFormat format, const std::vector<double>& values)
{
    const size_t size = componentBytes(format);
    std::vector<unsigned char> bytes(values.size() * size);
    for (size_t i = 0; i < values.size(); ++i) {
        unsigned char* p = bytes.data() + i * size;
        if (size == 1) {
            p[0] = static_cast<unsigned char>(values[i]);
        } else if (size == 2) {
            // Half formats come this way too, so callers pass the code itself: 1.0 is given as
            // 0x3C00, not as 1.
            const auto code = static_cast<uint16_t>(values[i]);
            std::memcpy(p, &code, 2);
        } else {
            const auto value = static_cast<float>(values[i]);
            std::memcpy(p, &value, 4);
        }
    }
    return bytes;
}

std::vector<double> decodePixels(PixelFormat format, const unsigned char* bytes, size_t count)
{
    const size_t size = componentBytes(format);
    std::vector<double> values(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = bytes + i * size;
        if (size == 1) {
            values[i] = p[0];
        } else if (size == 2) {
            uint16_t code;
            std::memcpy(&code, p, 2);
            values[i] = code;
        } else {
            float value;
            std::memcpy(&value, p, 4);
            values[i] = value;
        }
    }
    return values;
}

float approximateReciprocal(float x)
{
    // The result is only close to 1 / x, with a relative error up to 1.5 / 4096, and its exact
    // bits may differ between processors.
    return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
}

std::string glslCompileErrors(const std::string& text, const std::string& function)
{
#ifndef VORNIK_GLSLANG_VALIDATOR
    (void)text, (void)function;
    // Without a validator the result is the same empty string as for a successful compile, so
    // nothing is checked.
    return {};
#else
    const std::string shader = "#version 450\n" + text +
                               "layout(location = 0) in vec4 colour;\nlayout(location = 0) out vec4 result;\n"
                               "void main()\n{\n    result = " +
                               function + "(colour);\n}\n";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pass.frag"));
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly))
        return "cannot write " + path.toStdString();
    file.write(shader.data(), qint64(shader.size()));
    file.close();
    QProcess validator;
    // Checked under the OpenGL rules: Vulkan's do not allow uniforms outside blocks.
    validator.start(QStringLiteral(VORNIK_GLSLANG_VALIDATOR), {path});
    // waitForFinished is also false when the program could not be started.
    if (!validator.waitForFinished(60000) || validator.exitStatus() != QProcess::NormalExit)
        return "glslangValidator did not finish";
    if (validator.exitCode() == 0)
        return {};
    return shader + validator.readAllStandardOutput().toStdString();
#endif
}

} // namespace VornikTest
