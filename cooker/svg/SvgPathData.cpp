/*
 * Turns path data into a flattened polygon in document space. readPathData creates the polygon
 * with the current style and hands it to a reader, which takes one command at a time from the
 * tokenizer, maps the points through the style's matrix and passes the segments on. Arcs take a
 * detour: they are solved as an ellipse in user space, the ellipse is mapped, and the angles are
 * measured again on the result. A point beyond the coordinate range sets a flag that ends the
 * reading and drops the whole path.
 */
#include "cooker/svg/SvgPathData.h"

#include "cooker/svg/SvgContext.h"
#include "cooker/svg/SvgJob.h"
#include "cooker/svg/SvgPathTokenizer.h"
#include "cooker/svg/SvgPolygon.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Zelk::Cooker::Detail::Svg {

namespace {

constexpr double svgPathPi = 3.141592653589793;

SvgVector2 svgReflect(SvgVector2 centre, SvgVector2 point)
{
    return {2.0f * centre.x - point.x, 2.0f * centre.y - point.y};
}

// One path being read: the polygon, the tokens, the style matrix and the last control point.
class SvgPathReader
{
public:
    SvgPathReader(SvgJob& job, SvgGeometricPolygon& polygon, const QString& data, float step)
        : m_job(job)
        , m_polygon(polygon)
        , m_tokens(data)
        , m_matrix(polygon.style->matrix)
        , m_step(step)
    {
    }

    // The flag is looked at between commands, so a command that sets it still reads its remaining
    // numbers.
    void run()
    {
        while (!m_tokens.atEnd() && !m_outOfRange) {
            const QChar command = m_tokens.readCommand();
            if (!command.isLetter()) {
                m_job.warning("SVG Path ('path') does not begin with a mode character");
                continue;
            }
            runCommand(command);
        }
        if (m_tokens.error())
            m_job.error("SVG Path ('path') : errors in tokenizer");
    }

    // A point was mapped beyond the coordinate range: reading stopped there.
    bool outOfRange() const { return m_outOfRange; }

private:
    // Raises the flag but still returns the point, so a line may add it to the polygon;
    // readPathData then discards that polygon. The flag is mutable because const helpers map
    // points too.
    SvgVector2 map(SvgVector2 point) const
    {
        const SvgVector2 mapped = m_matrix.map(point);
        if (!svgWithinRange(mapped))
            m_outOfRange = true;
        return mapped;
    }

    // Curves are flattened only while every point so far is in range.
    void cubicTo(SvgVector2 c1, SvgVector2 c2, SvgVector2 end)
    {
        if (!m_outOfRange)
            m_polygon.cubicTo(c1, c2, end, m_step);
    }

    void runCommand(QChar command)
    {
        const bool relative = command.isLower();
        switch (command.toLower().unicode()) {
        case 'm':
            if (!m_tokens.hasNumber()) {
                m_job.error("SVG Path ('path') : Not enough parameters inan 'm' command");
                break;
            }
            // Only the first pair moves, the pairs after it draw lines: "M 0 0 10 0 10 10" is one
            // move and two lines.
            m_polygon.moveTo(map(m_tokens.readPoint(relative, true)));
            while (m_tokens.hasNumber())
                m_polygon.lineTo(map(m_tokens.readPoint(relative, true)));
            break;
        case 'l':
            while (m_tokens.hasNumber())
                m_polygon.lineTo(map(m_tokens.readPoint(relative, true)));
            break;
        case 'h':
            // A whole point is mapped, not just x, because a rotating matrix slants a horizontal
            // line.
            while (m_tokens.hasNumber())
                m_polygon.lineTo(map(m_tokens.readX(relative, true)));
            break;
        case 'v':
            while (m_tokens.hasNumber())
                m_polygon.lineTo(map(m_tokens.readY(relative, true)));
            break;
        case 'c':
            while (m_tokens.hasNumber()) {
                const SvgVector2 c1 = map(m_tokens.readPoint(relative, false));
                const SvgVector2 c2 = map(m_tokens.readPoint(relative, false));
                const SvgVector2 end = map(m_tokens.readPoint(relative, true));
                cubicTo(c1, c2, end);
                m_lastControl = c2;
            }
            break;
        case 's':
            while (m_tokens.hasNumber()) {
                const SvgVector2 c1 = svgReflect(map(m_tokens.current()), m_lastControl);
                const SvgVector2 c2 = map(m_tokens.readPoint(relative, false));
                const SvgVector2 end = map(m_tokens.readPoint(relative, true));
                cubicTo(c1, c2, end);
                m_lastControl = c2;
            }
            break;
        case 'q':
            while (m_tokens.hasNumber()) {
                const SvgVector2 control = map(m_tokens.readPoint(relative, false));
                const SvgVector2 end = map(m_tokens.readPoint(relative, true));
                cubicTo(control, control, end);
                m_lastControl = control;
            }
            break;
        case 't':
            while (m_tokens.hasNumber()) {
                m_lastControl = svgReflect(map(m_tokens.current()), m_lastControl);
                const SvgVector2 end = map(m_tokens.readPoint(relative, true));
                cubicTo(m_lastControl, m_lastControl, end);
            }
            break;
        case 'a':
            while (m_tokens.hasNumber())
                readArc(relative);
            break;
        case 'z':
            m_polygon.closeContour();
            break;
        default:
            m_job.warning(QStringLiteral("SVG Path ('path'): command mode '%1' not understood")
                              .arg(command)
                              .toStdString());
            // The numbers of an unknown command are dropped so that the loop in run can go on with
            // the next command.
            while (m_tokens.hasNumber())
                m_tokens.skip();
            break;
        }
    }

    // The arc is solved in user space, where its radii and rotation are given, and only the
    // resulting ellipse is mapped. All its arguments are read before the first return, so a
    // degenerate arc still leaves the tokenizer at the next segment.
    void readArc(bool relative)
    {
        const SvgVector2 start = m_tokens.current();
        const SvgVector2 radii = m_tokens.readPoint(false, false);
        const float rotation = m_tokens.readNumber();
        const bool largeArc = m_tokens.readFlag();
        const bool sweep = m_tokens.readFlag();
        const SvgVector2 end = m_tokens.readPoint(relative, true);
        SvgEllipse ellipse;
        float startAngle = 0.0f, endAngle = 0.0f;
        if (!arcToCentre(start, end, radii, rotation, largeArc, sweep, ellipse, startAngle, endAngle)) {
            // Degenerate arcs as the SVG implementation notes treat them: coincident end
            // points draw nothing, a zero radius draws a straight line.
            if (!(start == end))
                m_polygon.lineTo(map(end));
            return;
        }
        SvgEllipse mapped;
        // A matrix without an inverse flattens the ellipse, so a straight line to the end point is
        // drawn instead.
        if (!transformEllipse(ellipse, m_matrix, mapped)) {
            m_polygon.lineTo(map(end));
            return;
        }
        if (!svgWithinRange(mapped.centre) || !svgWithinRange({mapped.rx, mapped.ry})) {
            m_outOfRange = true;
            return;
        }
        double mappedStart = 0.0, mappedEnd = 0.0;
        mappedArcAngles(ellipse, mapped, startAngle, endAngle, mappedStart, mappedEnd);
        m_polygon.arcTo(mapped.centre, {mapped.rx, mapped.ry}, mapped.axis, float(mappedStart * 180.0 / svgPathPi),
            float(mappedEnd * 180.0 / svgPathPi), m_step);
    }

    // The angles of the user-space arc measured on the mapped ellipse. The mapped ellipse is
    // parametrised from its own axes, so a rotating or mirroring matrix shifts or reverses the
    // angles: the start is found where the start point lands, and the direction from where
    // the arc's middle lands.
    void mappedArcAngles(const SvgEllipse& user, const SvgEllipse& mapped, float startAngle, float endAngle,
        double& mappedStart, double& mappedEnd) const
    {
        auto pointAt = [&](double theta) {
            const double c = std::cos(theta) * user.rx, s = std::sin(theta) * user.ry;
            return SvgVector2{float(user.centre.x + c * user.axis.x - s * user.axis.y),
                float(user.centre.y + c * user.axis.y + s * user.axis.x)};
        };
        // Dividing by the radii before atan2 gives the ellipse's parameter, not the geometric
        // angle: with radii 10 and 5 the point (7.07, 3.54) is at 45 degrees, where the plain
        // angle is about 26.6.
        auto angleOn = [&](SvgVector2 userPoint) {
            const SvgVector2 d = map(userPoint);
            const double dx = double(d.x) - mapped.centre.x, dy = double(d.y) - mapped.centre.y;
            const double along = dx * mapped.axis.x + dy * mapped.axis.y;
            const double across = -dx * mapped.axis.y + dy * mapped.axis.x;
            return std::atan2(across / mapped.ry, along / mapped.rx);
        };
        const double sweep = double(endAngle) - double(startAngle);
        // An affine map keeps the size of the sweep and can only reverse it. The middle shows the
        // direction, since a half turn ends at the same point either way. With y mirrored, a start
        // of 0 and a sweep of 90 degrees put the middle at -45: 90 off going forwards, 0 going
        // backwards, so the end is -90.
        const double half = std::fabs(sweep) / 2.0;
        mappedStart = angleOn(pointAt(startAngle));
        const double middle = angleOn(pointAt(double(startAngle) + sweep / 2.0));
        auto offBy = [](double angle) { return std::fabs(std::remainder(angle, 2.0 * svgPathPi)); };
        const bool forwards = offBy(middle - (mappedStart + half)) <= offBy(middle - (mappedStart - half));
        mappedEnd = mappedStart + (forwards ? std::fabs(sweep) : -std::fabs(sweep));
    }

    SvgJob& m_job;
    SvgGeometricPolygon& m_polygon;
    SvgPathTokenizer m_tokens;
    SvgMatrix3 m_matrix;
    float m_step;
    SvgVector2 m_lastControl; // document space
    mutable bool m_outOfRange = false;
};

} // namespace

void readPathData(SvgContext& context, const QString& data)
{
    SvgJob& job = *context.job;
    // Path data that is empty draws nothing, as the path element says.
    if (data.trimmed().isEmpty())
        return;
    auto polygon = std::make_unique<SvgGeometricPolygon>(context.styles.top());
    SvgPathReader reader(job, *polygon, data, context.flatteningStep());
    reader.run();
    // Only the range flag discards the path. After a tokenizer error the job has failed, but the
    // polygon is still added with what was read.
    if (reader.outOfRange()) {
        job.error("SVG Path ('path') : a coordinate lies beyond " + std::to_string(int(svgMaxCoordinate)) +
            ", the path is left out");
        return;
    }
    context.geometrics.push_back(polygon.release());
}

// Signed angle from u to v in radians, positive when turning from the x axis towards the y axis:
// (1, 0) to (0, 1) gives pi/2, to (0, -1) gives -pi/2. Exactly opposite vectors give -pi. Neither
// vector may be zero, as the cosine is divided by both lengths.
float angleBetween(SvgVector2 u, SvgVector2 v)
{
    const float dot = u.x * v.x + u.y * v.y;
    const float lengths = std::sqrt((u.x * u.x + u.y * u.y) * (v.x * v.x + v.y * v.y));
    // Rounding may put the cosine a hair outside [-1, 1], where acos has no value.
    const float angle = std::acos(std::clamp(dot / lengths, -1.0f, 1.0f));
    return u.x * v.y > v.x * u.y ? angle : -angle;
}

// Converts SVG's end point form into centre, radii and angles in radians; the results are written
// only when it returns true. From (0, 0) to (10, 0) with radii 5 and sweep set, the centre is (5,
// 0) and the angles run from -pi to 0.
bool arcToCentre(SvgVector2 p1, SvgVector2 p2, SvgVector2 radii, float rotationDegrees, bool largeArc, bool sweep,
    SvgEllipse& ellipse, float& startAngle, float& endAngle)
{
    float rx = std::fabs(radii.x), ry = std::fabs(radii.y);
    if (rx <= 1e-12f || ry <= 1e-12f || p1 == p2)
        return false;
    const double phi = double(rotationDegrees) * svgPathPi / 180.0;
    const float c = float(std::cos(phi)), s = float(std::sin(phi));
    const float dx = (p1.x - p2.x) / 2.0f, dy = (p1.y - p2.y) / 2.0f;
    const float x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
    // Radii too small to join the end points grow until they just do (centre midway).
    const float lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // End points 10 apart with both radii 2.5 give lambda = 25 / 6.25 = 4, so the radii double to
    // 5.
    if (lambda > 1.0f) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const float rx2 = rx * rx, ry2 = ry * ry;
    const float q = (rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) / (rx2 * y1 * y1 + ry2 * x1 * x1);
    // Where the radii only just fit, q is 0 and rounding can put it slightly below, where sqrt has
    // no value.
    float k = std::sqrt(std::max(q, 0.0f));
    // The sign picks the side of the chord the centre lies on. From (-3, 0) to (3, 0) with radius
    // 5, k is 4/3: the centre is (0, 4) when the flags differ and (0, -4) when they are equal.
    if (largeArc == sweep)
        k = -k;
    const float cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
    const SvgVector2 centre{c * cx1 - s * cy1 + (p1.x + p2.x) / 2.0f, s * cx1 + c * cy1 + (p1.y + p2.y) / 2.0f};
    const SvgVector2 u{(x1 - cx1) / rx, (y1 - cy1) / ry};
    const SvgVector2 v{(-x1 - cx1) / rx, (-y1 - cy1) / ry};
    const float theta1 = angleBetween({1.0f, 0.0f}, u);
    float delta = angleBetween(u, v);
    constexpr float twoPi = 6.2831855f;
    // A full turn is added or taken away to give delta the direction of the sweep: -90 degrees
    // with sweep set becomes 270. The end angle may therefore lie beyond pi.
    if (sweep && delta < 0.0f)
        delta += twoPi;
    else if (!sweep && delta > 0.0f)
        delta -= twoPi;
    ellipse = SvgEllipse{rx, ry, centre, {c, s}};
    startAngle = theta1;
    endAngle = theta1 + delta;
    return true;
}

bool transformEllipse(const SvgEllipse& e, const SvgMatrix3& m, SvgEllipse& result)
{
    if (!(e.rx > 0.0f) || !(e.ry > 0.0f))
        return false;
    // A mirroring matrix has a negative determinant and is accepted; a zero or non-finite one is
    // refused.
    const double det = double(m.m[0]) * m.m[4] - double(m.m[1]) * m.m[3];
    if (det == 0.0 || !std::isfinite(det))
        return false;
    // Inverse of the linear part, then S = Li^T diag(1/rx^2, 1/ry^2) Li.
    const double i00 = m.m[4] / det, i01 = -m.m[1] / det, i10 = -m.m[3] / det, i11 = m.m[0] / det;
    const double wx = 1.0 / (double(e.rx) * e.rx), wy = 1.0 / (double(e.ry) * e.ry);
    const double a = i00 * i00 * wx + i10 * i10 * wy;
    const double b = i00 * i01 * wx + i10 * i11 * wy;
    const double c = b;
    const double d = i01 * i01 * wx + i11 * i11 * wy;
    const double tr = a + d;
    // The eigenvalues of S are 1 / radius squared. The max keeps rounding from putting a negative
    // number under the root when both are equal.
    const double disc = std::sqrt(std::max(tr * tr - 4.0 * (a * d - c * b), 0.0));
    double l1 = (tr + disc) / 2.0, l2 = (tr - disc) / 2.0;
    auto normalised = [](double x, double y) {
        const double n = std::sqrt(x * x + y * y);
        return SvgVector2{float(x / n), float(y / n)};
    };
    SvgVector2 e1, e2;
    // The eigenvectors (1, (l - a) / c) divide by c, so an S that is diagonal or nearly so is
    // handled apart, with the coordinate axes.
    if (std::fabs(c) >= 1e-12) {
        e1 = normalised(1.0, (l1 - a) / c);
        e2 = normalised(1.0, (l2 - a) / c);
    } else if (std::fabs(b) >= 1e-12) {
        const double t = (l1 - d) / b;
        e1 = e2 = normalised(t, 1.0);
    } else if ((d >= a) != (l2 >= l1)) {
        // A circle of radius 1 scaled by 3 in x and 2 in y has a = 1/9 and d = 1/4, so l1 = 1/4
        // belongs to y. The test below then gets 0 for e2 = (1, 0) and swaps, which gives rx 3 and
        // ry 2.
        e1 = {0.0f, 1.0f};
        e2 = {1.0f, 0.0f};
    } else {
        e1 = {1.0f, 0.0f};
        e2 = {0.0f, 1.0f};
    }
    if (std::fabs(double(e2.y) * m.m[4] + double(e2.x) * m.m[3]) <= 1e-12) {
        // e1 would be the axis that the matrix turns onto x = 0: the other one leads.
        e1 = e2;
        // The eigenvalues are exchanged along with the axis, since rx is taken from l1 and has to
        // lie along e1.
        std::swap(l1, l2);
    }
    result.rx = float(1.0 / std::sqrt(l1));
    result.ry = float(1.0 / std::sqrt(l2));
    result.centre = m.map(e.centre);
    const SvgVector2 axis = e.axis;
    result.axis = {e1.x * axis.x - e1.y * axis.y, e1.y * axis.x + e1.x * axis.y};
    return true;
}

} // namespace Zelk::Cooker::Detail::Svg
