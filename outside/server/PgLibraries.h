#pragma once
// PostgreSQL's client library (libpq) and its parser outside the server (libpg_query) are
// loaded when a program first uses them, not at its start: with what they load in turn (TLS,
// Kerberos, LDAP) they are some twenty libraries a site on SQLite never needs. PgLibraries.cpp
// defines the functions of theirs the connection and the select check call; each finds the
// library's own function on its first call. A library that cannot be loaded raises ESqlError
// with the reason from that first call (the connection's, so the user learns why).

/// The function of the PostgreSQL client library; raises ESqlError when the library or the
/// function is missing.
void* PgClientFunction(const char* name);
/// The function of PostgreSQL's parser library; raises ESqlError likewise.
void* PgParserFunction(const char* name);
