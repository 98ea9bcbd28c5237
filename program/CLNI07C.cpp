// The main block of the module library CLNI07C: runs once when the host loads the library
// and registers the screen class the controller creates (frmRadicalClass), the inspection
// record screen TfrmCLNI07. The controller class registers itself in its own unit.
#include "module/DLLMTCtrller.h"
#include "program/CLNI07CF.h"

namespace {

const bool screenRegistered = [] {
    frmRadicalClass = &TfrmCLNI07::StaticClass();
    return true;
}();

} // namespace
