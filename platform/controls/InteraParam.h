#pragma once
// The look-up protocol between a look-up combo box of an outside control package and the
// screen it sits on. The combo opens no look-up window itself: it calls the screen's published
// methods by name,
//     GetBaseClassParam (Child: TObject*; var Param: TInteraParam)  - what would the screen
//                       look up for this control, and how does it show and convert values
//     SetReturn (Child: TObject*; const Rec: TInteraReturn)         - apply the chosen value
// and runs the look-up with the parameters it was handed.
#include "platform/rtl/Variant.h"

#include <functional>
#include <string>

/// Converts a value in place (texts by a code-page conversion).
using TVariantConversion = std::function<void(Variant&)>;

struct TInteraParam {
    /// The look-up request the screen would have sent to the host's look-up window: the
    /// broker's request array (table code, function code, parameters, ...); Empty when the
    /// screen has no look-up for the control.
    Variant F2OpenParam;
    std::string DateSeparator;
    int DateOrder = 1;
    bool FieldGroupAVisible = false;
    bool FieldGroupBVisible = false;
    /// The user's fuzzy-input setting: the combo may look up while the user types.
    bool FastInput = false;
    /// Converts a value for the screen (user-interface conversion).
    TVariantConversion ConvertUI;
    /// Converts a value for the database (database conversion).
    TVariantConversion ConvertDB;
    std::string Caption;
    std::string UICodePage;

    void SetFF2OpenParam(const Variant& request) { F2OpenParam = request; }
};

/// The combo's answer: the chosen value (a row array, as the look-up window answers).
struct TInteraReturn {
    Variant Value;
};
