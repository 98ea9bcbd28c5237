// The main block of the module library CLNI07C: runs once when the host loads the library
// and registers the screen class the controller creates (frmRadicalClass). The controller
// class registers itself in its own unit.
//
// The inspection screen TfrmCLNI07 is registered here once it exists; until then no screen
// class is registered, and Open reports the missing screen class to the host.
#include "module/DLLMTCtrller.h"
