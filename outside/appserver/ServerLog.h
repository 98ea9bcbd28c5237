#pragma once
// The application server's log: what a client must not see (the engine's text of a failed
// statement) goes here in full, under a reference the client is given instead.
#include <functional>
#include <string>

/// Where log lines go; the default writes them to standard error with a time stamp.
using TServerLogSink = std::function<void(const std::string& line)>;

/// Installs a sink (empty: the default) and answers the one it replaces.
TServerLogSink SetServerLogSink(TServerLogSink sink);

/// Writes a line to the log.
void WriteServerLog(const std::string& line);

/// A new reference for a logged failure, unique within the server's run ("DB-3F2A-0007").
std::string NewFailureReference();
