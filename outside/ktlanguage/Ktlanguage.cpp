// The conversion library: the two text conversions between Simplified and Traditional
// Chinese that the code converter loads at run time through TTranslator. Texts are UTF-8;
// the conversion is the one of the code-page tables ("Language" file in the client root).
#include "localisation/CodePageTables.h"
#include "localisation/TranslatorU.h"

#include <string>
#include <type_traits>

#define KTLANGUAGE_EXPORT __attribute__((visibility("default")))

extern "C" {

/// Simplified to Traditional.
KTLANGUAGE_EXPORT void GBtoBIG5(const std::string& source, std::string& result) {
    result = GBToBig5Utf8(source);
}

/// Traditional to Simplified.
KTLANGUAGE_EXPORT void BIG5toGB(const std::string& source, std::string& result) {
    result = Big5ToGBUtf8(source);
}

} // extern "C"

// The entry points must keep the signature the translator calls them with.
static_assert(std::is_same_v<decltype(&GBtoBIG5), TTextConversion>);
static_assert(std::is_same_v<decltype(&BIG5toGB), TTextConversion>);
