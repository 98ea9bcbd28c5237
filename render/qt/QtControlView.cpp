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

namespace {

LPARAM PointData(int x, int y) {
    return static_cast<LPARAM>((x & 0xFFFF) | (static_cast<unsigned>(y & 0xFFFF) << 16));
}

/// A click focuses the controls a person can tab to (not panels, labels or sheets).
bool FocusesOnClick(TControl* control) {
    auto* windowed = dynamic_cast<TWinControl*>(control);
    return windowed && !dynamic_cast<TCustomForm*>(control) && windowed->TabStop() &&
           windowed->CanFocus() && !windowed->Focused();
}

} // namespace

TQtControlView::TQtControlView(TQtDriver& driver, TControl* control, QWidget* parent)
    : QWidget(parent), driver_(driver), control_(control) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setObjectName(ToQString(control->Name()));
}

TQtControlView::~TQtControlView() {
    driver_.Forget(this);
}

void TQtControlView::Detach() {
    control_ = nullptr;
    hide();
    deleteLater();
}

QRect TQtControlView::ModelGeometry() const {
    if (!control_)
        return geometry();
    if (auto* sheet = dynamic_cast<TTabSheet*>(control_); sheet && sheet->PageControl())
        return PageDisplayRect(*sheet->PageControl());
    return QRect(control_->Left(), control_->Top(), control_->Width(), control_->Height());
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
    if (FocusesOnClick(control_))
        static_cast<TWinControl*>(control_)->SetFocus();
    if (!control_)
        return;
    if (auto* pages = dynamic_cast<TPageControl*>(control_)) {
        for (int tab = 0; tab < static_cast<int>(parts_.Tabs.size()); ++tab)
            if (parts_.Tabs[tab].contains(at))
                pages->UserSelectPage(pages->PageForTab(tab));
    } else if (auto* list = dynamic_cast<TCustomListBox*>(control_)) {
        int index = list->ItemAtPos({at.x(), at.y()});
        if (index >= 0)
            list->UserSelect(index, ShiftStateOf(event->modifiers()));
    } else if (auto* combo = dynamic_cast<TCustomComboBox*>(control_)) {
        if (combo->Style() == csDropDownList || parts_.DropDownButton.contains(at))
            DropDown();
    }
}

void TQtControlView::DropDown() {
    auto* combo = static_cast<TCustomComboBox*>(control_);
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
    list.exec(mapToGlobal(QPoint(0, height())));
    if (chosen >= 0 && control_)
        combo->UserSelect(chosen);
}

void TQtControlView::mousePressEvent(QMouseEvent* event) {
    if (!control_ || !control_->Enabled())
        return;
    bool left = event->button() == Qt::LeftButton;
    driver_.Input([&] {
        if (left)
            PressOn(event);
        SendMouse(left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, event);
    });
}

void TQtControlView::mouseReleaseEvent(QMouseEvent* event) {
    if (!control_ || !control_->Enabled())
        return;
    bool left = event->button() == Qt::LeftButton;
    driver_.Input([&] { SendMouse(left ? WM_LBUTTONUP : WM_RBUTTONUP, event); });
}

void TQtControlView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!control_ || !control_->Enabled() || event->button() != Qt::LeftButton)
        return;
    driver_.Input([&] { SendMouse(WM_LBUTTONDBLCLK, event); });
}

void TQtControlView::mouseMoveEvent(QMouseEvent* event) {
    if (control_ && control_->Enabled())
        driver_.Input([&] { SendMouse(WM_MOUSEMOVE, event); });
}
