#pragma once
// A user's settings on the server (table USRDEF): one XML text per company, user, program
// code and section, whose document element holds one child element per key, its text the
// value. The program code "********************" holds the settings of every program.
#include "platform/sql/SqlConnection.h"

#include <string>

inline constexpr const char* EveryProgramCode = "********************";

/// The section's XML text for the program, else for every program; empty when neither has it.
std::string ReadUserSetting(TSqlConnection& connection, const std::string& company,
                            const std::string& user, const std::string& program,
                            const std::string& section);

/// Stores one value. `path` is "Section/Key" for one key, or "." with `value` the whole
/// section element (its name names the section). Raises EOleException for a path or
/// value it cannot read, and for a stored section that cannot be read (which stays).
void WriteUserSetting(TSqlConnection& connection, const std::string& company,
                      const std::string& user, const std::string& program, const std::string& path,
                      const std::string& value);
