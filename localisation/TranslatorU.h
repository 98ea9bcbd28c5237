#pragma once
// The translator: converts texts between Simplified and Traditional Chinese with the
// conversion library, a shared library loaded at run time.
//
// The library file is libKtlanguage.so. It is looked for, in turn, in the folder of the
// module that holds this code (the program module's shared library, or the program), in the
// client root, and last by the system's own search (LD_LIBRARY_PATH, run paths, the system
// folders). The first file found is the one loaded.
#include <string>

/// An entry point of the conversion library: the source text (UTF-8) and the converted text.
using TTextConversion = void (*)(const std::string& source, std::string& result);

inline constexpr const char* ConversionLibraryName = "libKtlanguage.so";

class TTranslator {
public:
    /// Loads the conversion library. Raises Exception "Load Library libKtlanguage.so Error!"
    /// when it cannot be loaded and "Get Library Procedure Address Error!" when one of the
    /// entry points "GBtoBIG5" and "BIG5toGB" is missing.
    TTranslator();
    ~TTranslator();
    TTranslator(const TTranslator&) = delete;
    TTranslator& operator=(const TTranslator&) = delete;

    /// Traditional to Simplified ("BIG5toGB").
    std::string TranslateToGB(const std::string& text) const;
    /// Simplified to Traditional ("GBtoBIG5").
    std::string TranslateToBig5(const std::string& text) const;

private:
    void LoadConversionLibrary();

    void* library_ = nullptr;
    TTextConversion gbToBig5_ = nullptr;
    TTextConversion big5ToGB_ = nullptr;
};
