#pragma once
// Automatic document numbers. A document type (table CMSMQ) says how its documents are
// numbered (MQ004): "1" by day, "2" by month, "3" by year, "4" by hand. An automatic number is
// the period of the document date ("yyyymmdd", "yyyymm" or "yyyy") followed by a running
// number of MQ005 digits, counted per document type and period without gaps.
//
// Two saves that number documents of one type at the same time must not get the same number:
// the writer takes LockDocumentNumbering inside its transaction, then asks NextDocumentNumber
// and writes the document before it commits.
#include "outside/server/SqlDialect.h"
#include "platform/sql/SqlConnection.h"

#include <string>
#include <vector>

/// The number the next document gets: keyFields but the last hold keyValues, the last is
/// numbered by the document type's rule for docDate (YYYYMMDD). Reads only.
/// The first key value names the document type. Empty for a type numbered by hand; raises
/// EDatabaseError for an unknown type, a bad date or table or field name, and when the
/// period has no number left.
std::string NextDocumentNumber(TSqlConnection& connection, const std::string& table,
                               const std::vector<std::string>& keyFields,
                               const std::vector<std::string>& keyValues,
                               const std::string& docDate);

/// Makes other transactions that number documents of `docType` wait until this one ends.
/// Raises EDatabaseError outside a transaction.
void LockDocumentNumbering(TSqlConnection& connection, TSqlEngine engine,
                           const std::string& docType);
