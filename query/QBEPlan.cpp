/*
 * Writes a saved query plan as one text and reads it back in the layouts the header describes.
 * Page 0 is stored as grid rows; pages 1 and 2 are stored as head conditions, a sort list, a body
 * flag and body conditions. QBEPlanText and ParseQBEPlanText share the separator constants below.
 */
#include "query/QBEPlan.h"

#include "platform/rtl/SysUtils.h"
#include "runtime/LibStrs.h"

namespace {

const std::string kLimitEnd = "\x07";
const std::string kRowEnd = "\x08";
const std::string kPart = "\x03";
const std::string kFlagEnd = "\x09";
const std::string kLineBreak = "\r\n";

/// The text split at every delimiter; a text ending in one gives no empty last item.
std::vector<std::string> Split(const std::string& text, const std::string& delimiter) {
    // Each pass takes one item off the front of rest with CutFirstItem. The last item, with no
    // delimiter after it, is kept whole, and an empty text gives no items.
    std::vector<std::string> items;
    std::string rest = text;
    while (!rest.empty()) {
        if (rest.find(delimiter) == std::string::npos) {
            items.push_back(rest);
            break;
        }
        items.push_back(CutFirstItem(rest, delimiter));
    }
    return items;
}

std::string GridRowText(const TQBERow& row) {
    return row.Label + kLineBreak + row.Operator + kLineBreak + row.Value + kLineBreak + row.Join +
           kRowEnd;
}

// Splits at LF and drops a CR before it, then pads or cuts to exactly four cells: label, operator,
// value and join. Example: "Qty" CR LF ">=" CR LF "5" gives Qty, >=, 5 and an empty join.
TQBERow ParseGridRow(const std::string& text) {
    std::vector<std::string> cells = Split(text, "\n");
    for (std::string& cell : cells)
        if (!cell.empty() && cell.back() == '\r')
            cell.pop_back();
    cells.resize(4);
    TQBERow row{cells[0], cells[1], cells[2], cells[3]};
    // A value of blanks only is no value.
    if (Trim(row.Value).empty())
        row.Value.clear();
    return row;
}

} // namespace

std::string QBEPlanText(const TQBEPlan& plan) {
    std::string text = plan.TopRows + kLimitEnd;
    // Rows whose label and value are both blank are not written, so the text holds only rows worth
    // reading back.
    if (plan.Page == 0) {
        for (const TQBERow& row : plan.Rows)
            if (!Trim(row.Label).empty() || !Trim(row.Value).empty())
                text += GridRowText(row);
        return text;
    }
    text += plan.HeadText + kPart;
    for (const TQBEPlanSortItem& item : plan.Sort)
        text += item.Text + kRowEnd + (item.Descending ? "1" : "0") + kFlagEnd;
    // After the limit come four parts separated by #3 (head, sort, flag and body), which is the
    // count ParseQBEPlanText checks.
    text += kPart + (plan.BodyConditions ? "1" : "0") + kPart + plan.BodyText;
    return text;
}

bool ParseQBEPlanText(int page, const std::string& text, TQBEPlan& plan) {
    const auto limitEnd = text.find(kLimitEnd);
    // A text with no limit separator, or a page outside 0 to 2, is refused. plan is assigned only
    // on success, so a failed parse leaves it unchanged.
    if (limitEnd == std::string::npos || page < 0 || page > 2)
        return false;
    TQBEPlan parsed;
    parsed.Page = page;
    parsed.TopRows = text.substr(0, limitEnd);
    // Skips exactly one character, the length of kLimitEnd.
    std::string rest = text.substr(limitEnd + 1);
    if (page == 0) {
        for (const std::string& rowText : Split(rest, kRowEnd))
            if (!Trim(rowText).empty())
                parsed.Rows.push_back(ParseGridRow(rowText));
        plan = parsed;
        return true;
    }
    // Fewer than four parts cannot hold head, sort, flag and body.
    if (CountItems(rest, kPart) < 4)
        return false;
    parsed.HeadText = CutFirstItem(rest, kPart);
    // An entry's text holds a tab itself: read it up to #8, then its flag up to #9.
    std::string sort = CutFirstItem(rest, kPart);
    // Each sort entry needs both of its separators; one without them fails the whole parse.
    while (!sort.empty()) {
        if (sort.find(kRowEnd) == std::string::npos || sort.find(kFlagEnd) == std::string::npos)
            return false;
        std::string entryText = CutFirstItem(sort, kRowEnd);
        const bool descending = CutFirstItem(sort, kFlagEnd) == "1";
        parsed.Sort.push_back({entryText, descending});
    }
    parsed.BodyConditions = CutFirstItem(rest, kPart) == "1";
    parsed.BodyText = rest;
    plan = parsed;
    return true;
}
