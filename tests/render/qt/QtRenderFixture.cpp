#include "QtRenderFixture.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

void CollectWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // The offscreen platform lacks what a window system does (stacking windows, grabbing the
    // keyboard, size hints); Qt's own menus and dialogs ask for it and it says so.
    if (message.startsWith("This plugin does not support "))
        return;
    if (type != QtDebugMsg && type != QtInfoMsg)
        QtRenderTest::Warnings().push_back(message.toStdString());
}

} // namespace

// Qt and fontconfig keep caches for the life of the process that LeakSanitizer reports as
// leaks; the narrow list of those is in the file named here.
extern "C" const char* __lsan_default_suppressions() {
    static std::string text = [] {
        std::ifstream file(CLN_LSAN_SUPPRESSIONS);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }();
    return text.c_str();
}

TQtDriver& QtRenderTest::Driver() {
    static TQtDriver* driver = [] {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qInstallMessageHandler(CollectWarning);
        return new TQtDriver();
    }();
    return *driver;
}

std::vector<std::string>& QtRenderTest::Warnings() {
    static std::vector<std::string> warnings;
    return warnings;
}

void QtRenderTest::SetUp() {
    Application->SetDriver(&Driver());
    Warnings().clear();
}

void QtRenderTest::TearDown() {
    Settle();
    EXPECT_EQ(VisibleWindowCount(), 0) << "a window was left open";
    EXPECT_TRUE(Driver().Windows().empty() || VisibleWindowCount() == 0);
    EXPECT_TRUE(Warnings().empty()) << "Qt warned: " << Warnings().front();
    Application->SetDriver(nullptr);
}

void QtRenderTest::Later(std::function<void()> step) {
    QTimer::singleShot(0, QApplication::instance(), std::move(step));
}

void QtRenderTest::Settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void QtRenderTest::Click(TControl* control) {
    TQtControlView* view = ViewOf(control);
    ASSERT_NE(view, nullptr) << control->Name() << " has no view";
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
}

bool QtRenderTest::Screenshot(TCustomForm* form, const std::string& name) {
    TQtFormWindow* window = WindowOf(form);
    if (!window)
        return false;
    QDir().mkpath(CLN_SCREENSHOT_DIR);
    return window->grab().save(QString(CLN_SCREENSHOT_DIR) + "/" + QString::fromStdString(name) +
                               ".png");
}

int QtRenderTest::VisibleWindowCount() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            ++count;
    return count;
}
