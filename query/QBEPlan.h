#pragma once
// The text a saved query plan is stored as on the server, written and read back.
//
// A plan made on the grid page (page 0) holds the record limit, #7, then for every row with
// a field or a value its four cells joined by CR LF and followed by #8. A plan made on the
// advanced pages (1, 2) holds the limit, #7, the head conditions, #3, the sort list (each
// entry's text, #8, "1" when descending else "0", #9), #3, "1" when body conditions are on
// else "0", #3 and the body conditions.
#include "query/KtQBE.h"

#include <string>
#include <vector>

/// One entry of the advanced page's sort list as the list shows it.
struct TQBEPlanSortItem {
    std::string Text;
    bool Descending = false;
};

struct TQBEPlan {
    int Page = 0; ///< 0 the grid page, 1 or 2 the advanced pages
    std::string TopRows = "500";
    std::vector<TQBERow> Rows; ///< page 0
    std::string HeadText;      ///< pages 1 and 2
    std::vector<TQBEPlanSortItem> Sort;
    bool BodyConditions = false;
    std::string BodyText;
};

/// The stored text of the plan.
std::string QBEPlanText(const TQBEPlan& plan);

/// The plan stored as `text` for `page`; false when the text is not a plan of that page.
bool ParseQBEPlanText(int page, const std::string& text, TQBEPlan& plan);
