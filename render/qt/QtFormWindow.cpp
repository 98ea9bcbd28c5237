/*
 * Gives each shown form a top-level Qt window whose client view sits under an optional menu bar.
 * Sync copies the form's caption, menu and size to the window and walks the control tree, making
 * or reparenting a view for each child. Keys, committed input-method text, close requests,
 * activation and user resizes are handed to the platform through the driver's Input, so exceptions
 * are handled and the windows are synced after each one. Once Detach sets form_ to nullptr, every
 * handler does nothing.
 */
#include "render/qt/QtFormWindow.h"

#include "platform/widgets/ComCtrls.h"
#include "render/qt/QtControlView.h"
#include "render/qt/QtDriver.h"
#include "render/qt/QtFonts.h"
#include "render/qt/QtKeys.h"
#include "render/qt/QtMenus.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>
#include <unordered_set>

namespace {

bool Centred(TPosition position) {
    return position == poScreenCenter || position == poDesktopCenter ||
           position == poMainFormCenter || position == poOwnerFormCenter;
}

/// The window's frame and buttons as the form's border style and icons ask.
Qt::WindowFlags FlagsOf(const TCustomForm& form) {
    TBorderStyle style = form.BorderStyle();
    // A bsNone form returns early as a frameless window, so its border icons are ignored.
    // CustomizeWindowHint makes the window show only the buttons added here, and a dialog never
    // gets minimize or maximize.
    Qt::WindowFlags flags = style == bsDialog ? Qt::Dialog : Qt::Window;
    if (style == bsToolWindow || style == bsSizeToolWin)
        flags = Qt::Tool;
    if (style == bsNone)
        return flags | Qt::FramelessWindowHint;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    TBorderIcons icons = form.BorderIcons();
    if (icons.Contains(biSystemMenu))
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (icons.Contains(biMinimize) && style != bsDialog)
        flags |= Qt::WindowMinimizeButtonHint;
    if (icons.Contains(biMaximize) && style != bsDialog)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

bool FixedSize(TBorderStyle style) {
    return style == bsDialog || style == bsSingle || style == bsToolWindow;
}

/// Whether the platform's character for the key differs from what the keyboard typed (a
/// shifted digit, a letter under Caps Lock): then the typed text counts.
bool TypesOtherText(Word key, TShiftState shift, const QString& text) {
    // A Ctrl or Alt combination, a control character, DEL or text of more than one character
    // always goes as a key press.
    if (text.isEmpty() || shift.Contains(ssCtrl) || shift.Contains(ssAlt))
        return false;
    std::u32string typed = text.toStdU32String();
    if (typed.size() != 1 || typed[0] < 0x20 || typed[0] == 0x7F)
        return false;
    return KeyToChar(key, shift) != typed[0];
}

} // namespace

TQtFormWindow::TQtFormWindow(TQtDriver& driver, TCustomForm* form)
    : QWidget(nullptr), driver_(driver), form_(form),
      client_(new TQtControlView(driver, form, this)) {
    // The window takes the keyboard focus and input-method text itself; the views never hold keys.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(ToQString(form->Name()));
}

TQtFormWindow::~TQtFormWindow() {
    // The driver drops its map entry so it never points at a deleted window.
    driver_.Forget(this);
}

void TQtFormWindow::Detach() {
    form_ = nullptr;
    hide();
    // Deleted later because Detach can run inside one of this window's own event handlers.
    deleteLater();
}

int TQtFormWindow::MenuHeight() const {
    // 0 without a menu bar or while it is hidden, so the client area then starts at the top.
    return menuBar_ && !menuBar_->isHidden() ? menuBar_->sizeHint().height() : 0;
}

void TQtFormWindow::SyncMenu() {
    TMainMenu* menu = form_->Menu();
    // The menu is rebuilt only when its signature changes, not on every sync; a removed menu hides
    // the bar and keeps it for later reuse.
    std::string signature = menu ? MenuSignature(*menu->Items()) : "";
    if (signature == menuSignature_)
        return;
    menuSignature_ = signature;
    if (!menu) {
        if (menuBar_)
            menuBar_->hide();
        return;
    }
    if (!menuBar_)
        menuBar_ = new QMenuBar(this);
    TQtDriver* driver = &driver_;
    FillQMenuBar(*menuBar_, *menu->Items(),
                 [driver](TMenuItem* item) { driver->Input([item] { item->Click(); }); });
    menuBar_->setFont(ToQFont(*form_->Font()));
    menuBar_->show();
}

void TQtFormWindow::Sync() {
    // syncing_ stops the resize that this method causes from being reported back to the form by
    // resizeEvent.
    if (!form_ || syncing_)
        return;
    syncing_ = true;
    SyncMenu();
    setWindowTitle(ToQString(form_->Caption()));
    int menuHeight = MenuHeight();
    if (menuBar_)
        menuBar_->setGeometry(0, 0, form_->Width(), menuHeight);
    // The window is the form plus the menu: a 400x300 form with a 22-pixel menu gives a 400x322
    // window and puts the client view at y 22.
    QSize size(form_->Width(), form_->Height() + menuHeight);
    if (this->size() != size) {
        if (FixedSize(form_->BorderStyle()))
            setFixedSize(size);
        else
            resize(size);
    }
    client_->setGeometry(0, menuHeight, form_->Width(), form_->Height());
    SyncChildren(*client_, *form_);
    client_->update();
    syncing_ = false;
}

void TQtFormWindow::SyncChildren(TQtControlView& view, TWinControl& control) {
    std::unordered_set<QObject*> current;
    for (int i = 0; i < control.ControlCount(); ++i) {
        TControl* child = control.Controls(i);
        if (auto* sheet = dynamic_cast<TTabSheet*>(child); sheet && sheet->PageControl()) {
            // The page control places its sheets below its tabs.
            QRect place = PageDisplayRect(*sheet->PageControl());
            // QRect's right and bottom are inclusive, so one is added: QRect(4, 24, 100, 50) has
            // right 103 and compares as Rect(4, 24, 104, 74). Bounds are set only when they
            // differ, so the sheet is not moved on every sync.
            if (sheet->BoundsRect() !=
                Rect(place.left(), place.top(), place.right() + 1, place.bottom() + 1))
                sheet->SetBounds(place.left(), place.top(), place.width(), place.height());
        }
        TQtControlView* childView = driver_.ViewFor(child, &view);
        current.insert(childView);
        childView->FollowControl();
        // Raising in child order keeps the stacking order the same as the control order, with the
        // last control on top.
        childView->raise();
        if (auto* windowed = dynamic_cast<TWinControl*>(child))
            SyncChildren(*childView, *windowed);
    }
    // Views of controls that left this parent without being freed.
    for (QObject* object : view.children())
        if (auto* stale = dynamic_cast<TQtControlView*>(object); stale && !current.count(stale))
            stale->hide();
}

void TQtFormWindow::ShowForm(QWidget* owner) {
    if (!form_)
        return;
    if (Qt::WindowFlags flags = FlagsOf(*form_); windowFlags() != flags)
        setWindowFlags(flags);
    setWindowModality(form_->IsModal() ? Qt::ApplicationModal : Qt::NonModal);
    if (form_->IsModal() && owner) {
        // The desktop keeps a modal form above the window it was opened from.
        create();
        if (windowHandle() && owner->windowHandle())
            windowHandle()->setTransientParent(owner->windowHandle());
    }
    if (Centred(form_->Position())) {
        // The window is centred on the primary screen's free area using its full size, menu
        // included.
        QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        move(screen.center() - QPoint(width() / 2, height() / 2));
    } else {
        move(form_->Left(), form_->Top());
    }
    switch (form_->WindowState()) {
    case wsMaximized:
        showMaximized();
        break;
    case wsMinimized:
        showMinimized();
        break;
    default:
        show();
        break;
    }
    activateWindow();
}

bool TQtFormWindow::event(QEvent* event) {
    // Tab and Shift+Tab are the platform's to move the focus, not Qt's.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    if (event->type() == QEvent::WindowActivate && form_ && form_->CanFocus() && !form_->Active())
        driver_.Input([this] { form_->SetFocus(); });
    return QWidget::event(event);
}

void TQtFormWindow::keyPressEvent(QKeyEvent* event) {
    if (!form_)
        return;
    Word key = VirtualKeyOf(event->key(), event->modifiers());
    TShiftState shift = ShiftStateOf(event->modifiers());
    QString text = event->text();
    driver_.Input([&] {
        // A key with no platform code (0), or one whose character differs from the typed text, is
        // sent as text when that text starts printable.
        if (key != 0 && !TypesOtherText(key, shift, text))
            Application->PressKey(key, shift);
        else if (!text.isEmpty() && text.at(0).isPrint())
            Application->TypeText(FromQString(text));
    });
}

void TQtFormWindow::keyReleaseEvent(QKeyEvent* event) {
    // The platform's key press already includes the key's release.
    event->accept();
}

void TQtFormWindow::inputMethodEvent(QInputMethodEvent* event) {
    QString committed = event->commitString();
    // Only committed text is passed on; pre-edit text is not shown.
    if (form_ && !committed.isEmpty())
        driver_.Input([&] { Application->TypeText(FromQString(committed)); });
    event->accept();
}

QVariant TQtFormWindow::inputMethodQuery(Qt::InputMethodQuery query) const {
    TWinControl* active = form_ ? form_->ActiveControl() : nullptr;
    switch (query) {
    case Qt::ImEnabled:
        return active != nullptr;
    case Qt::ImCursorRectangle: {
        TQtControlView* view = driver_.ViewOf(active);
        if (!view)
            return QRect();
        // The candidate window is placed over the whole view of the focused control, in window
        // coordinates.
        return QRect(view->mapTo(this, QPoint(0, 0)), view->size());
    }
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void TQtFormWindow::closeEvent(QCloseEvent* event) {
    // The form decides (OnCloseQuery, OnClose); the window follows it.
    event->ignore();
    if (form_)
        driver_.Input([this] { form_->Perform(WM_CLOSE); });
}

void TQtFormWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!form_ || syncing_)
        return;
    // A resize by the user is reported to the form without the menu height; resizes made by Sync
    // are skipped.
    int height = this->height() - MenuHeight();
    if (width() != form_->Width() || height != form_->Height())
        driver_.Input([&] { form_->SetBounds(form_->Left(), form_->Top(), width(), height); });
}
