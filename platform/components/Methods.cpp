/*
 * Raises the error an event gives when a method pair's parameters do not fit it.
 */
#include "platform/components/Methods.h"

#include "platform/components/TypInfo.h"

void RaiseMethodMismatch(const TMethod& method) {
    std::string name = method.Name().empty() ? "closure" : "handler " + method.Name();
    throw EPropertyConvertError("The " + name + " does not fit the parameters of the event");
}
