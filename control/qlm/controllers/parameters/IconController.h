#pragma once
// The controller of a graph's icon: read as image or PNG bytes, replaced as one undoable edit.

#include "data/listener/Listener.h"
#include "package/content/Attributes.h"

#include <QByteArray>
#include <QObject>

class QImage;

namespace Zelk::QLMDataControl {

// The controller of a graph's icon (the icon of its attributes block): reads it as an image
// or as the PNG file bytes, replaces it as one undoable edit "Change graph icon", and tells
// whenever the stored icon changes by any road (its own edits, undo, redo, other editors).
// The stored form: "strdata" holds Base64 of the compressed PNG file, "datalength" the size
// of the PNG file, "format" "png"; all three empty (0) when there is no icon.
class IconController : public QObject
{
    Q_OBJECT

public:
    using IconBox = Data::DataPointerBox<QLMData::Content::Icon>;

    // The handle must hold an icon: the listener is attached to it.
    explicit IconController(const IconBox& icon);
    ~IconController() override;

    // Images are Qt Gui's: these two are defined in vornik_control_qlm_gui (control/qlm/gui/),
    // which only the programs that edit or draw icons link.
    // A null image empties the icon.
    void setImage(const QImage& image);
    // Null when there is no icon or it cannot be decoded.
    QImage getImage() const;
    // The PNG file bytes; empty when there is no icon.
    QByteArray getImageData() const;

signals:
    void iconChangedSignal();

private:
    void onIconDataMessage(const Data::DataMessage& message);

    IconBox icon;
    // Declared last so that it detaches first: no message reaches a half-destroyed controller.
    Data::ListenerBridge<7, 1> listener;
};

} // namespace Zelk::QLMDataControl
