#pragma once
// Where a program's module lives and how it is loaded. The module of program CLNI07 is the
// shared library libCLNI07C.so in the programs folder, which by default is the folder
// "programs" beside the work center's own "bin" folder (<prefix>/bin/CorvaneWorkCenter and
// <prefix>/programs/libCLNI07C.so); --programs names another.
#include "module/DLLMTCtrller.h"
#include "platform/rtl/Exceptions.h"

#include <string>

/// A program that could not be started; Status is what the host manager's ExecWork answers
/// for it (-1 no module file, -2 not loadable or no export, -6 refused its start).
class EProgramStartError : public Exception {
public:
    EProgramStartError(int status, const std::string& message)
        : Exception(message), status_(status) {}
    int Status() const { return status_; }

private:
    int status_;
};

inline constexpr int StatusNoModuleFile = -1;
inline constexpr int StatusNotLoadable = -2;
inline constexpr int StatusStartRefused = -6;
inline constexpr int StatusUnexpected = -7;

using TGetController = TDLLBaseController* (*)();

/// <executable's folder>/../programs/
std::string DefaultProgramsFolder();
/// The module file of a program: <folder>/lib<code>C.so.
std::string ModuleFileName(const std::string& folder, const std::string& programCode);
/// Loads the module and finds its export. Modules stay loaded until the process ends: their
/// classes are registered in the shared platform registries.
TGetController LoadProgramModule(const std::string& path);
