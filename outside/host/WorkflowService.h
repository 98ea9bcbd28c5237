#pragma once
// The workflow web service as this site answers it ("CallWebService" of the counter): it
// answers "GetApproveOpinion" for a form and sheet (the sign-off form code and the document's
// key text, as the queue kept them for the screens in AXSME) with a page that shows every
// sign-off step of the document with its status and opinion (AXJOBLOG), written to a file,
// and the file's URL in the reply format the module reads
// (//Response/ResponseContent/ContentText/URL). Any other request is answered with an error
// reply (RetInfo ErrNum 1).
#include "platform/sql/SqlConnection.h"

#include <string>

/// The reply to a request text; `pageFolder` is where opinion pages are written.
std::string AnswerWorkflowRequest(TSqlConnection& connection, const std::string& company,
                                  const std::string& request, const std::string& pageFolder);

/// The folder opinion pages go to: "cln-workflow" in the temporary folder.
std::string DefaultWorkflowPageFolder();
