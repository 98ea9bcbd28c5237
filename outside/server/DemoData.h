#pragma once
// The demo site's database content: a pharmaceutical plant with cleanrooms of grades A to D
// and ISO 5 to 8 in three buildings, their levels with the standard particle and microbial
// limits, inspection cycles, document types, users with rights, a year of inspection
// documents judged by the limits, the server's messages and the system parameters.
// The content is a pure function of the options: the same options give the same rows.
#include "platform/rtl/Variant.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TDemoOptions {
    std::string Company = "DEMO";
    std::string Database = "DEMO";
    /// "YYYYMMDD": the documents cover the year that ends on this day; empty: today.
    std::string LastDay;
    /// Seed of the pseudo-random counts.
    std::uint64_t Seed = 20100301;
    /// The users who see the inspection program's colour rules from the start.
    std::vector<std::string> ColourUsers{"DEMO"};
    /// More users of the company, each with the demo user's group and full rights to the
    /// inspection program (a screen started outside a host logs in as one of its own).
    std::vector<std::string> ExtraUsers;
};

/// Rows of one table; values are Null, integers, floats or texts, in column order.
struct TDemoTable {
    std::string Name;
    std::vector<std::string> Columns;
    std::vector<std::vector<Variant>> Rows;

    int ColumnIndex(const std::string& column) const; ///< -1 when absent
};

/// The site's content, one entry per table it fills, in the order they may be written.
/// Raises Exception for a LastDay that is not a date.
std::vector<TDemoTable> MakeDemoData(const TDemoOptions& options);

/// The module's judgement of an inspection: "2" (pass) when no count exceeds its limit,
/// else "3"; a missing count or limit counts as 0.
/// Both arrays hold, in this order, particles >= 0.5 um and >= 5 um, airborne and settling
/// bacteria.
std::string JudgeInspection(const std::array<Variant, 4>& limits,
                            const std::array<Variant, 4>& counts);
