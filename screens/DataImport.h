#pragma once
// The data-import text a host hands a screen in start mode 11: an XML document
//     <dataimport headfields="TA001|TA004|..." bodyfields="TZ004|...">
//       <any><head><row TA001="QC11" TA004="..."/></head>
//            <body><any TZ004="..."/>...</body></any>
//       ...
//     </dataimport>
// one child of the root per document. The text comes from outside the program, so it is read
// strictly before anything is entered: a text that is too large, not well-formed, declares a
// DTD or entities, names a field twice, or carries an attribute its field lists do not name
// is refused as a whole, with a message that says what is wrong and where.
#include "platform/rtl/Exceptions.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

/// The import text was refused; the message says why.
class EDataImport : public Exception {
    using Exception::Exception;
};

/// Field names and their texts, in the order the field list names them.
using TImportValues = std::vector<std::pair<std::string, std::string>>;

struct TImportDocument {
    TImportValues Head;
    std::vector<TImportValues> Lines;
};

struct TImportText {
    std::vector<std::string> HeadFields;
    std::vector<std::string> BodyFields;
    std::vector<TImportDocument> Documents;
};

/// Texts larger than this are refused before they are parsed.
inline constexpr std::size_t MaxImportTextBytes = 4 * 1024 * 1024;

/// Reads an import text; EDataImport naming the fault when it is refused.
TImportText ParseImportText(const std::string& xmlText);
