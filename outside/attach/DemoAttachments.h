#pragma once
// The files behind the demo site's attachment rows: the demo database records the particle
// counter's printout for its first failed inspections, and the site keeps a small PDF for
// each, so opening one shows a real document.
#include "platform/sql/SqlConnection.h"

#include <string>
#include <vector>

/// A one-page PDF showing `lines` (plain ASCII; other bytes are written as '?').
std::string DemoPrintoutPdf(const std::vector<std::string>& lines);

/// Writes the printout of every ATTACH row of type "PDF" whose file is missing under `root`
/// (the attachment store's root); files that are there are kept. Returns how many it wrote.
int StoreDemoAttachmentFiles(TSqlConnection& connection, const std::string& root);
