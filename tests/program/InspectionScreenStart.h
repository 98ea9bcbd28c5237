#pragma once
// The inspection screen started as the work center starts it: the program's file, the host
// manager of the given services on the session's site and the user's login.
#include "outside/host/HostManager.h"
#include "platform/rtl/SysUtils.h"
#include "program/CLNI07CF.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using InspectionScreenPtr = std::unique_ptr<TfrmCLNI07, TFreeObject>;

/// A new screen started for user on the database; services gets the database and the user.
inline InspectionScreenPtr StartInspectionScreen(const std::string& dbName, const std::string& user,
                                                 THostServices services = {}) {
    InspectionScreenPtr screen(NewObject<TfrmCLNI07>(nullptr));
    screen->SetProgramFile("/opt/site/programs/libCLNI07C.so");
    services.DBName = dbName;
    services.UserID = user;
    screen->SetHostManager(Variant(DispatchPtr(std::make_shared<THostManager>(services))));
    EXPECT_TRUE(screen->StartProgram(VarArrayOf({user, "DEMO", dbName, 0, ""})));
    return screen;
}
