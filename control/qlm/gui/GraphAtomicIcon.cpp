// The icons of graph atomics, drawn with Qt Gui.
#include "control/qlm/controllers/compositing/GraphAtomic.h"

#include <QIconEngine>
#include <QPainter>

namespace Zelk::QLMDataControl {

namespace {

// Fills the target with the background, without outline, then paints the icon centred.
class BackgroundIconEngine : public QIconEngine
{
public:
    BackgroundIconEngine(QIcon icon, QColor background)
        : icon(std::move(icon))
        , background(std::move(background))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->fillRect(rect, background);
        icon.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QIconEngine* clone() const override { return new BackgroundIconEngine(icon, background); }

private:
    QIcon icon;
    QColor background;
};

} // namespace

QIcon GraphAtomic::getIcon() const
{
    const QString path = getIconPath();
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QIcon GraphAtomic::getIconWithBackground(const QColor& background) const
{
    return QIcon(new BackgroundIconEngine(getIcon(), background));
}

} // namespace Zelk::QLMDataControl
