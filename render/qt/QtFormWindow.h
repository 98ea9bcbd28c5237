#pragma once
// The top-level window of a platform form: its caption, size, main menu and client area,
// which holds the views of the form's controls. The window receives the keys and the input
// method's text and gives them to the platform (Application->PressKey and TypeText), so the
// form's KeyPreview, its short-cuts, dialog keys and the controls' key handlers run exactly as
// they do without a display; closing the window sends the form WM_CLOSE.
#include "platform/controls/Forms.h"

#include <QWidget>
#include <string>

class QMenuBar;
class TQtControlView;
class TQtDriver;

class TQtFormWindow : public QWidget {
public:
    TQtFormWindow(TQtDriver& driver, TCustomForm* form);
    ~TQtFormWindow() override;

    TCustomForm* Form() const { return form_; }
    TQtControlView* ClientView() const { return client_; }
    /// Brings the views in line with the form's controls and repaints.
    void Sync();
    /// Shows the window where the form's Position puts it; a modal form stays above `owner`.
    void ShowForm(QWidget* owner = nullptr);
    /// The form was freed.
    void Detach();
    int MenuHeight() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override { return false; }

private:
    TQtDriver& driver_;
    TCustomForm* form_;
    TQtControlView* client_;
    QMenuBar* menuBar_ = nullptr;
    std::string menuSignature_;
    bool syncing_ = false;

    void SyncMenu();
    void SyncChildren(TQtControlView& view, TWinControl& control);
};
