#pragma once
// The entry point of libCorvanePrint.so, the pages of the inspection record print program:
// the host's print program (outside/host/InspectionPrint.cpp) opens it with dlopen when it
// first draws a page. The library is put beside the platform library, in the folders the
// programs that link the host look in for their libraries.
#include "outside/host/InspectionPrint.h"

#include <string>
#include <vector>

inline constexpr const char* InspectionPagesLibraryName = "libCorvanePrint.so";
inline constexpr const char* InspectionPagesEntryName = "InspectionPagesEntry";

/// What the library draws and prints; see InspectionPrint.h for each.
struct TInspectionPages {
    void (*RenderRecords)(const std::vector<TInspectionRecord>& records, TPrintLanguage language,
                          const std::string& pdfFile, const TVoucherFormat& format);
    std::vector<std::string> (*RenderImages)(const std::vector<TInspectionRecord>& records,
                                             TPrintLanguage language, const std::string& base,
                                             TImageFormat format, int dpi,
                                             const TVoucherFormat& voucher);
    std::string (*PrintWithCups)(const std::string& pdfFile, const std::string& title);
};

using TInspectionPagesEntry = const TInspectionPages* (*)();

extern "C" const TInspectionPages* InspectionPagesEntry();
