/*
 * Loads the PostgreSQL client library and the query parser library when they are first used,
 * instead of linking them in. Every libpq and parser function the program calls is defined here
 * under its own C name and signature, and each one forwards to the matching function of the loaded
 * library. That function is looked up on the first call and kept in a static. A library that
 * cannot be loaded, or lacks a function, raises ESqlError from the call that needs it.
 */
#include "outside/server/PgLibraries.h"

#include "platform/sql/SqlConnection.h"

#include <dlfcn.h>
#include <libpq-fe.h>
#include <pg_query.h>
#include <string>

namespace {

void* OpenLibrary(const char* fileName, const char* what) {
    // RTLD_NOW resolves every symbol of the library at load time, so a missing dependency fails
    // here and not in the middle of a call. RTLD_LOCAL keeps the library's symbols out of the
    // global scope, where they would share names with the forwarders below.
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw ESqlError(std::string(what) + " cannot be loaded: " + dlerror());
    return library;
}

void* FunctionOf(void* library, const char* fileName, const char* name) {
    // A lookup through the library's handle searches that library and its dependencies, so it
    // finds the library's own function and not this program's forwarder of the same name.
    void* function = dlsym(library, name);
    if (!function)
        throw ESqlError(std::string(fileName) + " has no function " + name);
    return function;
}

} // namespace

void* PgClientFunction(const char* name) {
    // The static is set up on the first call. If OpenLibrary throws, the static is left unset and
    // the next call tries to load the library again.
    static void* library =
        OpenLibrary(CLN_LIBPQ_SONAME, "PostgreSQL's client library " CLN_LIBPQ_SONAME);
    return FunctionOf(library, CLN_LIBPQ_SONAME, name);
}

// Loaded separately from the client library, so a program that never parses SQL never needs the
// parser library.
void* PgParserFunction(const char* name) {
    static void* library =
        OpenLibrary(CLN_PG_QUERY_SONAME, "PostgreSQL's parser library " CLN_PG_QUERY_SONAME);
    return FunctionOf(library, CLN_PG_QUERY_SONAME, name);
}

// Each function calls the library's own, found on the first call.
#define CLN_FORWARD(find, result, name, parameters, arguments)                                     \
    result name parameters {                                                                       \
        static auto* const function = reinterpret_cast<decltype(&name)>(find(#name));              \
        return function arguments;                                                                 \
    }
// Each use defines a forwarder whose signature must match the declaration in libpq-fe.h.
// decltype(&name) takes the function's type from that declaration, so the pointer is cast to
// exactly that type.
#define CLN_PQ(result, name, parameters, arguments)                                                \
    CLN_FORWARD(PgClientFunction, result, name, parameters, arguments)

extern "C" {

// Only the libpq functions this program calls are forwarded here; calling one that is not defined
// would need a definition of its own.
CLN_PQ(PGconn*, PQconnectdb, (const char* conninfo), (conninfo))
CLN_PQ(void, PQfinish, (PGconn * conn), (conn))
CLN_PQ(ConnStatusType, PQstatus, (const PGconn* conn), (conn))
CLN_PQ(PGTransactionStatusType, PQtransactionStatus, (const PGconn* conn), (conn))
CLN_PQ(char*, PQerrorMessage, (const PGconn* conn), (conn))
CLN_PQ(int, PQsetClientEncoding, (PGconn * conn, const char* encoding), (conn, encoding))
CLN_PQ(PQnoticeProcessor, PQsetNoticeProcessor, (PGconn * conn, PQnoticeProcessor proc, void* arg),
       (conn, proc, arg))
CLN_PQ(PGresult*, PQexecParams,
       (PGconn * conn, const char* command, int nParams, const Oid* paramTypes,
        const char* const* paramValues, const int* paramLengths, const int* paramFormats,
        int resultFormat),
       (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
CLN_PQ(PGresult*, PQprepare,
       (PGconn * conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes),
       (conn, stmtName, query, nParams, paramTypes))
CLN_PQ(PGresult*, PQexecPrepared,
       (PGconn * conn, const char* stmtName, int nParams, const char* const* paramValues,
        const int* paramLengths, const int* paramFormats, int resultFormat),
       (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
CLN_PQ(PGresult*, PQdescribePrepared, (PGconn * conn, const char* stmt), (conn, stmt))
CLN_PQ(void, PQclear, (PGresult * res), (res))
CLN_PQ(ExecStatusType, PQresultStatus, (const PGresult* res), (res))
CLN_PQ(char*, PQresultErrorField, (const PGresult* res, int fieldcode), (res, fieldcode))
CLN_PQ(int, PQntuples, (const PGresult* res), (res))
CLN_PQ(int, PQnfields, (const PGresult* res), (res))
CLN_PQ(int, PQnparams, (const PGresult* res), (res))
CLN_PQ(char*, PQfname, (const PGresult* res, int field_num), (res, field_num))
CLN_PQ(Oid, PQftable, (const PGresult* res, int field_num), (res, field_num))
CLN_PQ(int, PQftablecol, (const PGresult* res, int field_num), (res, field_num))
CLN_PQ(Oid, PQftype, (const PGresult* res, int field_num), (res, field_num))
CLN_PQ(int, PQfmod, (const PGresult* res, int field_num), (res, field_num))
CLN_PQ(char*, PQcmdStatus, (PGresult * res), (res))
CLN_PQ(char*, PQcmdTuples, (PGresult * res), (res))
CLN_PQ(char*, PQgetvalue, (const PGresult* res, int tup_num, int field_num),
       (res, tup_num, field_num))
CLN_PQ(int, PQgetisnull, (const PGresult* res, int tup_num, int field_num),
       (res, tup_num, field_num))
CLN_PQ(int, PQgetlength, (const PGresult* res, int tup_num, int field_num),
       (res, tup_num, field_num))
CLN_PQ(unsigned char*, PQunescapeBytea, (const unsigned char* strtext, size_t* retbuflen),
       (strtext, retbuflen))
CLN_PQ(void, PQfreemem, (void* ptr), (ptr))

CLN_FORWARD(PgParserFunction, PgQueryParseResult, pg_query_parse, (const char* input), (input))
CLN_FORWARD(PgParserFunction, void, pg_query_free_parse_result, (PgQueryParseResult result),
            (result))

} // extern "C"
