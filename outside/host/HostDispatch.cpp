/*
 * Turns any platform Exception or std::exception escaping a dispatched call into an EOleException
 * naming the object and the call; an EOleException already raised is rethrown unchanged.
 */
#include "outside/host/HostDispatch.h"

#include "platform/rtl/Exceptions.h"

#include <exception>

Variant THostDispatch::Invoke(const std::string& name, DispatchKind kind, DispatchArgs& args) {
    try {
        return DispatchTable::Invoke(name, kind, args);
    } catch (const EOleException&) {
        throw;
    } catch (const Exception& error) {
        throw EOleException(objectName_ + "'s " + name + " failed: " + error.Message());
    } catch (const std::exception& error) {
        throw EOleException(objectName_ + "'s " + name + " failed: " + error.what());
    }
}
