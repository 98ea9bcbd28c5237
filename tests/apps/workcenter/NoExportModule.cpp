// libTSTX01C.so: a shared library in the test programs folder that is no program module: it
// has no GetController export.
extern "C" int TestNotAController() {
    return 0;
}
