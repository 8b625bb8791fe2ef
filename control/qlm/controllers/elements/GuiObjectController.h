#pragma once
// The controller of one comment, frame or navigation pin of a graph, each edit one command.

#include "data/listener/Listener.h"
#include "package/nodes/FilterColors.h"
#include "package/content/GuiObject.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <string>

namespace Zelk::QLMDataControl {

class GraphController;

// The controller of one comment, frame or navigation pin of a graph: undoable edits (one
// command each), getters, and dataChanged for every attribute change, whoever made it.
// The static functions make GUI objects, tell their kind and read their node dependency
// ("<url>?<node uid>"). The colour functions (setFrameColor, getFrameColor, sAddGuiObject)
// use Qt Gui and live in vornik_control_qlm_gui.
class GuiObjectController : public QObject
{
    Q_OBJECT

public:
    using GuiObjectBox = Data::DataPointerBox<QLMData::Content::GUIObject>;
    using GuiObjectListBox = Data::DataPointerBox<Data::ContainerList<QLMData::Content::GUIObject>>;
    using TextMarkup = QLMData::Desc::GUIObject::TextMarkup;

    // A frame is a comment whose frame is visible; there is no value 3.
    enum GuiObjectType : int { Pin = 0, Comment = 1, Frame = 2, Invalid = 4 };
    enum FieldID : int {
        Dependency = 1,
        Description = 2,
        Title = 3,
        Position = 5,
        Docked = 6,
        DockDistance = 7,
        Size = 8,
        FrameColor = 9,
        FrameVisible = 10,
        TitleVisible = 11,
        DescriptionMarkupType = 12
    };

    // The settings of a GUI object to make, with the defaults of its kind.
    struct GUIobjectData
    {
        explicit GUIobjectData(GuiObjectType kind);

        std::string type;
        Data::Vec<float, 3> position{};
        std::string description;
        std::string title;
        QColor frameColor;
        QSizeF size;
        bool isTitleVisible = true;
        bool isFrameVisible = false;
        std::string dependencyUrl;
        unsigned int dependencyNodeUid = 0;
    };

    // The object must be live.
    explicit GuiObjectController(const GuiObjectBox& object);
    ~GuiObjectController() override;

    // "Set Comment Description" ... (see the .cpp); resetDependency runs nothing for an
    // object without dependency.
    void setDescription(const QString& description);
    void setDescriptionMarkupType(TextMarkup markup);
    void setFrameColor(const QColor& color);
    void setFrameVisible(bool visible);
    void setPosition(const QPointF& position);
    void setSize(const QSizeF& size);
    void setTitle(const QString& title);
    void setTitleVisible(bool visible);
    void resetDependency();

    // Whether the object still hangs in the data tree; the other getters but the
    // dependency ones need a live object.
    bool isValid() const;
    QString getDescription() const;
    QString getTitle() const;
    QString getDependency() const;
    QPointF getPosition() const;
    QPointF getDockDistance() const;
    QSizeF getSize() const;
    bool isDocked() const;
    // Each component clamped to 0..1.
    QColor getFrameColor() const;
    bool isFrameVisible() const;
    bool isTitleVisible() const;
    unsigned int getUid() const;
    // None for a name outside the markups.
    TextMarkup getDescriptionMarkupType() const;
    // By the type text alone: "COMMENT" Comment, "PIN" Pin, anything else Frame.
    GuiObjectType getType() const;
    // Empty, or 0, for an object that is not valid or a dependency that does not parse.
    QString getDependencyUrl() const;
    unsigned int getDependencyNodeUid() const;

    Data::DataPointerBox<Data::Attribute<std::string>> getDescriptionAttribute() const;
    Data::DataPointerBox<Data::Attribute<std::string>> getTitleAttribute() const;
    Data::DataPointerBox<Data::Attribute<Data::Vec<float, 4>>> getFrameColorAttribute() const;
    Data::DataPointerBox<Data::Attribute<bool>> getFrameVisibleAttribute() const;
    Data::DataPointerBox<Data::Attribute<bool>> getTitleVisibleAttribute() const;
    Data::DataPointerBox<QLMData::Content::GUILayout> getLayout() const;

    // "Add Gui Object": the new object, appended with a fresh uid; empty for an empty list.
    static GuiObjectBox sAddGuiObject(GuiObjectListBox& list, const GUIobjectData& data);
    // Invalid for an empty box or an object out of the data tree; a comment with a visible
    // frame is a Frame.
    static GuiObjectType sGetGuiObjectType(const GuiObjectBox& object);
    // "Pin", "Comment", "Frame"; empty for any other value.
    static QString sGetGuiObjectTypeLabel(GuiObjectType type);
    // Empty is valid (no dependency); otherwise exactly one "?" before a decimal uid.
    static bool sParseDependency(const std::string& dependency, unsigned int& nodeUid, std::string& url);
    static QString sGetDependencyUrl(const GuiObjectBox& object);
    static unsigned int sGetDependencyNodeUid(const GuiObjectBox& object);
    static bool sHasDependency(const GuiObjectBox& object);
    static bool sIsFrameVisible(const GuiObjectBox& object);
    static QSizeF sGetSize(const GuiObjectBox& object);
    // The object's position, moved by its node's layout position when the graph has the
    // node its dependency names.
    static Data::Vec<float, 3> sGetAbsolutePosition(const GraphController& graph, const GuiObjectBox& object);

signals:
    void dataChanged(Zelk::QLMDataControl::GuiObjectController::FieldID fieldID);

private:
    void onObjectMessage(const Data::DataMessage& message);

    GuiObjectBox object;
    Data::ListenerBridge<7, 1> bridge;
};

} // namespace Zelk::QLMDataControl
