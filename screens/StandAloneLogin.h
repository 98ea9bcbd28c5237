#pragma once
// The fixed login of a screen started outside a host (TfrmRadical's stand-alone start): the
// user, company and site database of its start array. A stand-alone program logs its outside
// components into the same site.
inline constexpr const char* StandAloneUserID = "KT";
inline constexpr const char* StandAloneCompanyID = "VAZevi65";
inline constexpr const char* StandAloneDatabase = "VAZevi65";
