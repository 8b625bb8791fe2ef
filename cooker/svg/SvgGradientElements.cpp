// The reader's handlers of "linearGradient", "radialGradient" and "stop".
#include "cooker/svg/SvgColour.h"
#include "cooker/svg/SvgContext.h"
#include "cooker/svg/SvgGradient.h"
#include "cooker/svg/SvgJob.h"
#include "cooker/svg/SvgReader.h"
#include "cooker/svg/SvgTransformParser.h"

#include <memory>

namespace Zelk::Cooker::Detail::Svg {

namespace {

QString svgGradientAttribute(const SvgReader::AttributeMap& map, const QString& name)
{
    const auto found = map.find(name);
    return found == map.end() ? QString() : found->second;
}

} // namespace

bool SvgReader::readGradientCommon(AttributeMap& map, SvgGradient& gradient)
{
    SvgJob& job = *m_context->job;
    const auto id = map.find(QStringLiteral("id"));
    if (id == map.end()) {
        job.error("SVG gradient : No gradient identifier");
        return false;
    }
    if (id->second.isEmpty()) {
        job.error("SVG gradient : Empty gradient identifier");
        return false;
    }
    const QString key = QLatin1Char('#') + id->second;
    if (m_gradientsById.count(key)) {
        job.error("SVG gradient : Already defined gradient identifier");
        return false;
    }
    // Only gradients defined earlier can be parents, so parent chains never loop.
    const auto parent = m_gradientsById.find(svgGradientAttribute(map, QStringLiteral("xlink:href")));
    if (parent != m_gradientsById.end())
        gradient.parent = parent->second;
    if (map.count(QStringLiteral("spreadMethod"))) {
        if (!parseSpreadMethod(map[QStringLiteral("spreadMethod")], gradient.spread))
            job.warning("SVG Gradient : Unsupported spread method");
    } else if (gradient.parent) {
        gradient.spread = gradient.parent->spread;
    }
    if (map.count(QStringLiteral("gradientTransform"))) {
        SvgTransformParser parser(map[QStringLiteral("gradientTransform")].toStdString());
        if (parser.parse())
            gradient.matrix = parser.matrix();
        else
            job.error("SVG : incorrect 'transform' attribute");
    } else if (gradient.parent) {
        gradient.matrix = gradient.parent->matrix;
    }
    m_context->gradients.push_back(&gradient);
    m_gradientsById.emplace(key, &gradient);
    m_currentGradient = &gradient;
    return true;
}

bool SvgReader::readLinearGradient(AttributeMap& map)
{
    auto gradient = std::make_unique<SvgLinearGradient>();
    if (!readGradientCommon(map, *gradient))
        return false;
    SvgLinearGradient* linear = gradient.release();
    linear->start = {readCoordinate(map, QStringLiteral("x1")), readCoordinate(map, QStringLiteral("y1"))};
    linear->end = {readCoordinate(map, QStringLiteral("x2")), readCoordinate(map, QStringLiteral("y2"))};
    return true;
}

bool SvgReader::readRadialGradient(AttributeMap& map)
{
    m_context->job->warning("Using a radial gradient, which are not supported yet.The radial gradient will be "
                            "replaced by a default color.");
    auto gradient = std::make_unique<SvgRadialGradient>();
    if (!readGradientCommon(map, *gradient))
        return false;
    SvgRadialGradient* radial = gradient.release();
    radial->centre = {readCoordinate(map, QStringLiteral("cx")), readCoordinate(map, QStringLiteral("cy"))};
    radial->radius = readCoordinate(map, QStringLiteral("r"));
    radial->focus = {readCoordinate(map, QStringLiteral("fx")), readCoordinate(map, QStringLiteral("fy"))};
    return true;
}

bool SvgReader::readStop(AttributeMap& map)
{
    SvgJob& job = *m_context->job;
    if (!m_currentGradient) {
        job.error("SVG : Orphan gradient stop (no gradient dependency)");
        return false;
    }
    if (!map.count(QStringLiteral("offset"))) {
        job.error("SVG Stop : cannot parse 'offset'");
        return false;
    }
    bool ok = false;
    // A percentage does not read as a number and gives 0.
    const float offset = readNumber(map[QStringLiteral("offset")], QStringLiteral("offset"), ok);
    SvgRgb colour;
    if (map.count(QStringLiteral("stop-color")) && !parseColour(map[QStringLiteral("stop-color")], colour)) {
        job.warning("SVG Stop ('stop-color') : Unsupported color");
        colour = {};
    }
    m_currentGradient->addStop(makeStop(offset, colour));
    return true;
}

} // namespace Zelk::Cooker::Detail::Svg
