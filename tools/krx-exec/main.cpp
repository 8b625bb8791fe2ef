// krx-exec: drives the render engine's shader compiler, shader cache and Vulkan device from the
// command line (README.md beside this file).
#include "tools/krx-common/ToolSession.h"
#include "tools/krx-exec/KrxExec.h"

namespace {

constexpr const char* usageText =
    "usage: krx-exec compile [--stage vert|tesc|tese|geom|frag|comp] [--flags N] [--cache FILE] IN OUT.spv\n"
    "       krx-exec compute SHADER.comp --elements N [--input IN.bin] OUT.bin\n"
    "       krx-exec raster VERT FRAG --size WxH [--vertices N] [--through immediate|streamed] OUT.pfm\n"
    "       krx-exec present --size WxH --frames N --color R,G,B\n"
    "       krx-exec pressure --textures N --room M [--defragment ALGORITHM]\n";

} // namespace

int main(int argc, char** argv)
{
    return KrxTools::runToolCommand("krx-exec", argc, argv, usageText,
                                    {{"compile", KrxExec::compile},
                                     {"compute", KrxExec::compute},
                                     {"raster", KrxExec::raster},
                                     {"present", KrxExec::present},
                                     {"pressure", KrxExec::pressure}});
}
