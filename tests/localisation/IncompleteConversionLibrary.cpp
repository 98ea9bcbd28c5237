// A conversion library with only one of the two entry points the translator needs.
#include <string>

extern "C" void GBtoBIG5(const std::string& source, std::string& result) {
    result = source;
}
