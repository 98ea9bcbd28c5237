#pragma once
// The document management object "VaultrC.VaultrClass1": controlled documents (procedures,
// drawings, certificates) kept under the server root, per company, by document id and
// revision:
//     <server root>/Vault/<company>/<document id>/<revision>/<file>
// one file per revision folder. A program checks a document out for reading:
//     CheckOut ([user, "R", document id, revision, unused], var out) -> status
// copies the file into the user's folder <client root>/Vault/<user>/ and answers 0 with the
// copy's full file name in out[0]; a negative status says why it could not:
// -1 the request is not understood (not an array, a mode other than "R"), -2 a user,
// document id or revision that is no plain folder name (it could reach outside the vault),
// -3 no such document, -4 the copy failed. The company is the one the host logged into.
#include "platform/rtl/Dispatch.h"

#include <string>

inline constexpr const char* DocumentVaultClassName = "VaultrC.VaultrClass1";

inline constexpr int VaultBadRequest = -1;
inline constexpr int VaultBadName = -2;
inline constexpr int VaultNoDocument = -3;
inline constexpr int VaultCopyFailed = -4;

/// Whether a text can name one folder below another and nothing else: not empty, not "." or
/// "..", no "/", "\" or NUL.
bool IsPlainFolderName(const std::string& name);

/// The revision folder of a document under the server root; empty when a part is no plain
/// folder name or there is no server root.
std::string VaultDocumentFolder(const std::string& company, const std::string& documentID,
                                const std::string& revision);

/// Files a document under the vault (used by the site's tools and the tests): copies `file`
/// into the revision folder, replacing what was there. False when it cannot.
bool StoreVaultDocument(const std::string& company, const std::string& documentID,
                        const std::string& revision, const std::string& file);

/// A vault object for the company.
DispatchPtr CreateDocumentVault(const std::string& company);
/// Registers DocumentVaultClassName for the company the host logged into.
void RegisterDocumentVaultClass(const std::string& company);
