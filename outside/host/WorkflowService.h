#pragma once
// The workflow web service as this site answers it ("CallWebService" of the counter). The site
// has no workflow engine of its own: a document sent for sign-off waits in the queue
// (AXJOBQUE), so the service answers "GetApproveOpinion" with a page that shows the queued
// jobs of the form and sheet asked about, written to a file, and the file's URL in the reply
// format the module reads (//Response/ResponseContent/ContentText/URL). Any other request is
// answered with an error reply (RetInfo ErrNum 1).
#include "platform/sql/SqlConnection.h"

#include <string>

/// The reply to a request text; `pageFolder` is where opinion pages are written.
std::string AnswerWorkflowRequest(TSqlConnection& connection, const std::string& company,
                                  const std::string& request, const std::string& pageFolder);

/// The folder opinion pages go to: "cln-workflow" in the temporary folder.
std::string DefaultWorkflowPageFolder();
