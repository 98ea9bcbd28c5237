#pragma once
// The Qt renderer's driver on Qt's offscreen platform, made once per benchmark program and
// installed as the application's driver.
#include "platform/controls/Forms.h"
#include "render/qt/QtDriver.h"

#include <cstdlib>

inline TQtDriver& Driver() {
    static TQtDriver* driver = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto* made = new TQtDriver();
        Application->SetDriver(made);
        return made;
    }();
    return *driver;
}
