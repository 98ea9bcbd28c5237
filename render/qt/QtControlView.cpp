/*
 * A QWidget stands in for one platform control: FollowControl copies the control's geometry,
 * visibility, font, hint and cursor onto it, paintEvent paints it through PaintControl, and the
 * mouse and wheel handlers turn Qt events into the platform's messages, each run through the
 * driver's Input. Painting records tab and drop-down rectangles in parts_, which the next press
 * reads to pick a tab or open a list. Detach cuts the link to the control, after which the
 * handlers return early. droppedDown_ ties a press that opened a list or menu to its release.
 */
#include "render/qt/QtControlView.h"

#include "platform/controls/Forms.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "render/qt/QtDriver.h"
#include "render/qt/QtFonts.h"
#include "render/qt/QtKeys.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <utility>

namespace {

// x goes in the low 16 bits and y in the high 16: x 3 and y 2 give 0x00020003; a negative x of -1
// becomes 0xFFFF.
LPARAM PointData(int x, int y) {
    return static_cast<LPARAM>((x & 0xFFFF) | (static_cast<unsigned>(y & 0xFFFF) << 16));
}

/// A click focuses the controls a person can tab to (not panels, labels or sheets).
bool FocusesOnClick(TControl* control) {
    auto* windowed = dynamic_cast<TWinControl*>(control);
    // A control that already has focus is skipped, so a click does not set its focus again.
    return windowed && !dynamic_cast<TCustomForm*>(control) && windowed->TabStop() &&
           windowed->CanFocus() && !windowed->Focused();
}

// Cursors without a case fall back to the arrow; FollowControl handles crDefault before it gets
// here.
Qt::CursorShape CursorShapeOf(TCursor cursor) {
    switch (cursor) {
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crUpArrow:
        return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait:
        return Qt::WaitCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crDrag:
    case crMultiDrag:
        return Qt::DragMoveCursor;
    case crNoDrop:
    case crNo:
        return Qt::ForbiddenCursor;
    case crHSplit:
        return Qt::SplitHCursor;
    case crVSplit:
        return Qt::SplitVCursor;
    case crHelp:
        return Qt::WhatsThisCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    case crNone:
        return Qt::BlankCursor;
    default:
        return Qt::ArrowCursor;
    }
}

/// The hint shown on the control: its short part, before a "|".
QString ShownHint(const TControl& control) {
    if (!control.ShowHint() || control.Hint().empty())
        return QString();
    // "Save|Saves the file" shows "Save"; a hint without "|" makes find return npos, so the whole
    // hint is shown.
    return ToQString(control.Hint().substr(0, control.Hint().find('|')));
}

} // namespace

TQtControlView::TQtControlView(TQtDriver& driver, TControl* control, QWidget* parent)
    : QWidget(parent), driver_(driver), control_(control) {
    // Qt never gives the view keyboard focus; which control has focus comes from the driver when
    // painting.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setObjectName(ToQString(control->Name()));
}

TQtControlView::~TQtControlView() {
    // The driver is told the view is gone, so it no longer holds this pointer.
    driver_.Forget(this);
}

void TQtControlView::Detach() {
    // control_ is cleared first, so paint and every input handler return early from now on;
    // deleteLater waits for the event loop, so a view is not deleted inside one of its own
    // handlers.
    control_ = nullptr;
    hide();
    deleteLater();
}

QRect TQtControlView::ModelGeometry() const {
    if (!control_)
        return geometry();
    // A tab sheet fills its page control's display area instead of its own bounds; a detached view
    // keeps the place it has.
    if (auto* sheet = dynamic_cast<TTabSheet*>(control_); sheet && sheet->PageControl())
        return PageDisplayRect(*sheet->PageControl());
    return QRect(control_->Left(), control_->Top(), control_->Width(), control_->Height());
}

void TQtControlView::FollowControl() {
    if (!control_)
        return;
    // Each property is set only when it changed, so following the control costs nothing when
    // nothing moved.
    if (QRect place = ModelGeometry(); geometry() != place)
        setGeometry(place);
    setVisible(control_->Visible());
    // The style draws captions of tabs, group boxes and buttons in the widget's font.
    if (QFont font = ToQFont(*control_->Font()); this->font() != font)
        setFont(font);
    if (QString hint = ShownHint(*control_); toolTip() != hint)
        setToolTip(hint);
    TCursor cursor = control_->Cursor();
    // An edit with the default cursor shows the I-beam.
    if (cursor == crDefault && dynamic_cast<TCustomEdit*>(control_))
        cursor = crIBeam;
    if (cursor == crDefault)
        unsetCursor();
    else if (this->cursor().shape() != CursorShapeOf(cursor))
        setCursor(CursorShapeOf(cursor));
}

void TQtControlView::paintEvent(QPaintEvent*) {
    if (!control_ || control_->IsDestroying())
        return;
    QPainter painter(this);
    try {
        PaintControl(*control_, painter, *this, driver_.HasFocus(control_), parts_);
    } catch (const std::exception& error) {
        // A paint handler that fails must not take the program down; the person sees the
        // control unpainted and the reason in the log.
        qWarning("painting %s failed: %s", control_->Name().c_str(), error.what());
    }
}

void TQtControlView::SendMouse(unsigned message, QMouseEvent* event) {
    QPoint at = event->position().toPoint();
    TShiftState shift = MouseShiftStateOf(event->modifiers(), event->buttons());
    if (control_)
        control_->Perform(message, static_cast<WPARAM>(ShiftStateToKeyData(shift)),
                          PointData(at.x(), at.y()));
}

void TQtControlView::PressOn(QMouseEvent* event) {
    QPoint at = event->position().toPoint();
    // SetFocus runs platform code, so control_ is tested again before it is used.
    if (FocusesOnClick(control_))
        static_cast<TWinControl*>(control_)->SetFocus();
    if (!control_)
        return;
    if (auto* pages = dynamic_cast<TPageControl*>(control_)) {
        // The tab under the press is looked up in the rectangles of the last paint and turned into
        // its page through PageForTab.
        for (int tab = 0; tab < static_cast<int>(parts_.Tabs.size()); ++tab)
            if (parts_.Tabs[tab].contains(at))
                pages->UserSelectPage(pages->PageForTab(tab));
    } else if (auto* list = dynamic_cast<TCustomListBox*>(control_)) {
        int index = list->ItemAtPos({at.x(), at.y()});
        if (index >= 0)
            list->UserSelect(index, ShiftStateOf(event->modifiers()));
    } else if (auto* combo = dynamic_cast<TCustomComboBox*>(control_)) {
        // A drop-down list opens wherever it is pressed, other combo styles only on the button;
        // droppedDown_ then holds back the button-down message here and the release that follows.
        if (combo->Style() == csDropDownList || parts_.DropDownButton.contains(at)) {
            droppedDown_ = true;
            DropDown();
        }
    } else if (auto* toolButton = dynamic_cast<TToolButton*>(control_)) {
        if (parts_.DropDownButton.contains(at)) {
            droppedDown_ = true;
            toolButton->UserDropDown();
        }
    }
}

void TQtControlView::DropDown() {
    auto* combo = static_cast<TCustomComboBox*>(control_);
    // OnDropDown runs before the menu is built, so items it adds or changes appear in the list.
    combo->OnDropDown(combo);
    QMenu list(this);
    list.setFont(ToQFont(*combo->Font()));
    list.setMinimumWidth(width());
    int chosen = -1;
    for (int i = 0; i < combo->Items()->Count(); ++i) {
        QAction* action = list.addAction(ToQString(combo->Items()->Strings(i)));
        action->setCheckable(true);
        action->setChecked(i == combo->ItemIndex());
        QObject::connect(action, &QAction::triggered, [&chosen, i] { chosen = i; });
    }
    // exec blocks until a choice or close; closing leaves chosen at -1 and changes nothing, and
    // control_ is tested again because the view may have been detached meanwhile.
    list.exec(mapToGlobal(QPoint(0, height())));
    if (chosen >= 0 && control_)
        combo->UserSelect(chosen);
}

void TQtControlView::mousePressEvent(QMouseEvent* event) {
    if (!control_ || !control_->Enabled())
        return;
    bool left = event->button() == Qt::LeftButton;
    droppedDown_ = false;
    // Comparing the count of modal loops before and after tells whether the press ran a modal
    // form.
    const int modalLoops = driver_.ModalLoopsBegun();
    driver_.Input([&] {
        if (left)
            PressOn(event);
        // Any button other than the left one is sent as a right-button press.
        if (!droppedDown_)
            SendMouse(left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, event);
    });
    // A press that ran a modal form (a look-up) lost its release to that form: the control
    // still gets one, so nothing it holds down stays down.
    if (driver_.ModalLoopsBegun() != modalLoops && !droppedDown_ && control_)
        driver_.Input([&] { SendMouse(left ? WM_LBUTTONUP : WM_RBUTTONUP, event); });
}

void TQtControlView::mouseReleaseEvent(QMouseEvent* event) {
    if (!control_ || !control_->Enabled())
        return;
    bool left = event->button() == Qt::LeftButton;
    // A press that dropped a list or menu down was the whole click.
    if (std::exchange(droppedDown_, false))
        return;
    driver_.Input([&] { SendMouse(left ? WM_LBUTTONUP : WM_RBUTTONUP, event); });
}

void TQtControlView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!control_ || !control_->Enabled() || event->button() != Qt::LeftButton)
        return;
    driver_.Input([&] { SendMouse(WM_LBUTTONDBLCLK, event); });
}

void TQtControlView::wheelEvent(QWheelEvent* event) {
    // A notch of the wheel moves like an arrow key in the control under the mouse.
    int notches = event->angleDelta().y() / 120;
    if (!control_ || !control_->Enabled() || notches == 0)
        return;
    driver_.Input([&] {
        if (FocusesOnClick(control_))
            static_cast<TWinControl*>(control_)->SetFocus();
        auto* windowed = dynamic_cast<TWinControl*>(control_);
        // Only a control that holds focus after the wheel's focusing gets the keys.
        if (!windowed || !windowed->Focused())
            return;
        for (int i = 0; i < std::abs(notches); ++i)
            Application->PressKey(notches > 0 ? VK_UP : VK_DOWN);
    });
    // Accepting keeps Qt from passing the wheel on to the parent widget.
    event->accept();
}

void TQtControlView::mouseMoveEvent(QMouseEvent* event) {
    // Disabled or detached controls get no mouse moves.
    if (control_ && control_->Enabled())
        driver_.Input([&] { SendMouse(WM_MOUSEMOVE, event); });
}
