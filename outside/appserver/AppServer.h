#pragma once
// The application server "KorBex9S.Class1": each object is one client session. The client
// logs in with Connect([program, user, company, database, login flag, option]) - 0 accepted,
// else a TConnectResult - and may call nothing else before: every other call raises an
// automation error until a login was accepted. Then it answers:
//
//   SvrData                           the program's server data and the user's rights
//   WhatIs / Whatis (name)            "TODAY", "SQLTYPE", "SEQNO"
//   GetFormat (company, program)      the layout document
//   GetRecCount                       records of the header's current request
//   GetBaseLimitedRecs (prefix, condition, count)
//   SetTopRow (rows), SetIsSeq (on)   record limit; numbering of new documents at save
//   LoadTable, InsertConTable, DeleteConTable, ChangeConName   saved query plans
//   AS_GetRecords, AS_ApplyUpdates, AS_DataRequest             providers (DataPacket.h):
//       pvdMain (header with nested lines "qryBody"), pvdColor (colour rules), pvdConSave
//
// A client dataset in the same process reads AS_GetRecords' packets as cells (CellPacket.h).
// A failing call raises an automation error (EOleException) with the reason.
#include "outside/appserver/AppServerSession.h"
#include "platform/rtl/Dispatch.h"

inline constexpr const char* AppServerClassName = "KorBex9S.Class1";

/// A new application server object; its sessions open their database with `opener`
/// (default: the site's databases, OpenSiteConnection).
DispatchPtr CreateAppServer(TDatabaseOpener opener = {});

/// Registers AppServerClassName, so CreateOleObject makes application servers whose
/// sessions open their database with `opener`.
void RegisterAppServerClass(TDatabaseOpener opener = {});
