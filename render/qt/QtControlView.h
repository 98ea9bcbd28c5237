#pragma once
// The Qt widget of one platform control. It paints the control's current state and hands the
// mouse to the control as the platform's mouse messages; keys never stop here, they go to the
// form's window, which gives them to the platform's focused control.
#include "platform/controls/Controls.h"
#include "render/qt/ControlPainter.h"

#include <QWidget>

class TQtDriver;

class TQtControlView : public QWidget {
public:
    TQtControlView(TQtDriver& driver, TControl* control, QWidget* parent);
    ~TQtControlView() override;

    /// nullptr once the control is gone.
    TControl* Control() const { return control_; }
    /// The control was freed: the view forgets it and goes.
    void Detach();
    /// The place of the control in its parent's view.
    QRect ModelGeometry() const;
    /// Takes the control's bounds, visibility, font, hint and cursor.
    void FollowControl();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TQtDriver& driver_;
    TControl* control_;
    TPaintedParts parts_;
    bool droppedDown_ = false;

    void SendMouse(unsigned message, QMouseEvent* event);
    /// What a press does besides the mouse message: focus, tabs, drop-downs, list items.
    void PressOn(QMouseEvent* event);
    void DropDown();
};
