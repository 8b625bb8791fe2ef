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

// A missing attribute reads as an empty string, just like one written empty; code that must tell
// the two apart asks the map itself.
QString svgGradientAttribute(const SvgReader::AttributeMap& map, const QString& name)
{
    const auto found = map.find(name);
    return found == map.end() ? QString() : found->second;
}

} // namespace

// Reads what both gradient kinds share and registers the gradient as its last step. Until then no
// pointer to it is kept, so on false the caller's unique_ptr can still destroy it; on true the
// context and the id map hold the raw pointer and the caller must release it.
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
    // Keys carry the leading '#', so an "xlink:href" of "#a" finds the gradient "a" as written. A
    // missing href looks up the empty string, which no key made here equals.
    const QString key = QLatin1Char('#') + id->second;
    if (m_gradientsById.count(key)) {
        job.error("SVG gradient : Already defined gradient identifier");
        return false;
    }
    // Only gradients defined earlier can be parents, so parent chains never loop.
    const auto parent = m_gradientsById.find(svgGradientAttribute(map, QStringLiteral("xlink:href")));
    if (parent != m_gradientsById.end())
        gradient.parent = parent->second;
    // A written value wins over the parent's. The parent's own value already includes what it
    // inherited, so one step up the chain is enough, here and for the transform and units below.
    if (map.count(QStringLiteral("spreadMethod"))) {
        if (!parseSpreadMethod(map[QStringLiteral("spreadMethod")], gradient.spread))
            cannotDraw(
                QStringLiteral("the spreadMethod '%1' cannot be drawn").arg(map[QStringLiteral("spreadMethod")]));
    } else if (gradient.parent) {
        gradient.spread = gradient.parent->spread;
    }
    if (map.count(QStringLiteral("gradientTransform"))) {
        // A transform that cannot be read fails the job and leaves the matrix as constructed, not
        // the parent's.
        SvgTransformParser parser(map[QStringLiteral("gradientTransform")].toStdString());
        if (parser.parse())
            gradient.matrix = parser.matrix();
        else
            job.error("SVG : incorrect 'transform' attribute");
    } else if (gradient.parent) {
        gradient.matrix = gradient.parent->matrix;
    }
    // An empty or blank value counts as left out and inherits. "objectBoundingBox" needs no
    // branch: userSpace starts false, so writing it overrides a parent in user space.
    const QString units = svgGradientAttribute(map, QStringLiteral("gradientUnits")).trimmed();
    if (units == QLatin1String("userSpaceOnUse"))
        gradient.userSpace = true;
    else if (units.isEmpty() && gradient.parent)
        gradient.userSpace = gradient.parent->userSpace;
    else if (!units.isEmpty() && units != QLatin1String("objectBoundingBox"))
        job.error(QStringLiteral("SVG gradient : unknown 'gradientUnits' '%1' of gradient \"%2\"")
                      .arg(units, id->second)
                      .toStdString());
    gradient.id = id->second.toStdString();
    m_context->gradients.push_back(&gradient);
    m_gradientsById.emplace(key, &gradient);
    m_currentGradient = &gradient;
    return true;
}

// The parent's coordinates are copied first and the written ones read over them, so the order of
// the two steps decides which wins. A radial parent fails the cast and leaves the defaults, though
// its stops, spread, transform and units are still inherited.
bool SvgReader::readLinearGradient(AttributeMap& map)
{
    auto gradient = std::make_unique<SvgLinearGradient>();
    if (!readGradientCommon(map, *gradient))
        return false;
    SvgLinearGradient* linear = gradient.release();
    // An attribute not written is the linear parent's, else SVG's default.
    if (const auto* parent = dynamic_cast<const SvgLinearGradient*>(linear->parent)) {
        linear->x1 = parent->x1;
        linear->y1 = parent->y1;
        linear->x2 = parent->x2;
        linear->y2 = parent->y2;
    }
    readGradientCoordinate(map, QStringLiteral("x1"), linear->x1);
    readGradientCoordinate(map, QStringLiteral("y1"), linear->y1);
    readGradientCoordinate(map, QStringLiteral("x2"), linear->x2);
    readGradientCoordinate(map, QStringLiteral("y2"), linear->y2);
    return true;
}

// Overwrites the coordinate only after a successful read; unreadable text fails the job and leaves
// the value passed in. A percentage is kept unscaled until its frame is known: "50%" gives {50,
// true}, "12px" and "12" give {12, false}.
void SvgReader::readGradientCoordinate(const AttributeMap& map, const QString& name, SvgGradientCoordinate& coordinate)
{
    const auto found = map.find(name);
    if (found == map.end())
        return;
    float value = 0.0f;
    QString unit;
    if (!parseLength(found->second, name, value, unit) ||
        !(unit.isEmpty() || unit == QLatin1String("px") || unit == QLatin1String("%"))) {
        m_context->job->error(
            QStringLiteral("SVG gradient : cannot read '%1' ('%2')").arg(name, found->second).toStdString());
        return;
    }
    coordinate = {value, unit == QLatin1String("%")};
}

bool SvgReader::readRadialGradient(AttributeMap& map)
{
    auto gradient = std::make_unique<SvgRadialGradient>();
    if (!readGradientCommon(map, *gradient))
        return false;
    SvgRadialGradient* radial = gradient.release();
    // An attribute not written is the radial parent's, else SVG's default.
    if (const auto* parent = dynamic_cast<const SvgRadialGradient*>(radial->parent)) {
        radial->cx = parent->cx;
        radial->cy = parent->cy;
        radial->r = parent->r;
        radial->fx = parent->fx;
        radial->fy = parent->fy;
    }
    readGradientCoordinate(map, QStringLiteral("cx"), radial->cx);
    readGradientCoordinate(map, QStringLiteral("cy"), radial->cy);
    readGradientCoordinate(map, QStringLiteral("r"), radial->r);
    // The focus has no fixed default, since it follows the centre. An empty optional records that
    // it was not written, so it is set only when the attribute is present.
    for (auto [name, focus] : {std::pair{"fx", &radial->fx}, std::pair{"fy", &radial->fy}}) {
        SvgGradientCoordinate read{};
        if (map.count(QLatin1String(name))) {
            readGradientCoordinate(map, QLatin1String(name), read);
            *focus = read;
        }
    }
    // Tested after inheritance, on the radius that will be used. The gradient stays registered, so
    // its stops can still be read.
    if (radial->r.value < 0.0f)
        cannotDraw(
            QStringLiteral("the radialGradient \"%1\" has a negative radius").arg(QString::fromStdString(radial->id)));
    return true;
}

bool SvgReader::readStop(AttributeMap& map)
{
    SvgJob& job = *m_context->job;
    if (!m_currentGradient) {
        job.error("SVG : Orphan gradient stop (no gradient dependency)");
        return false;
    }
    // A number or a percentage; 0 when left out.
    float offset = 0.0f;
    QString unit;
    if (map.count(QStringLiteral("offset")) &&
        (!parseLength(map[QStringLiteral("offset")], QStringLiteral("offset"), offset, unit) ||
         !(unit.isEmpty() || unit == QLatin1String("%")))) {
        job.error("SVG Stop : cannot parse 'offset'");
        return false;
    }
    // Only "%" can be left as a unit here: "25%" becomes 0.25, while a plain "0.25" stays as it
    // is.
    if (!unit.isEmpty())
        offset /= 100.0f;
    SvgRgb colour;
    if (map.count(QStringLiteral("stop-color")) && !parseColour(map[QStringLiteral("stop-color")], colour)) {
        cannotDraw(
            QStringLiteral("the stop-color '%1' cannot be drawn").arg(map[QStringLiteral("stop-color")].trimmed()));
    }
    // A stop whose colour could not be read is reported above but still added.
    m_currentGradient->addStop(makeStop(offset, colour));
    return true;
}

} // namespace Zelk::Cooker::Detail::Svg
