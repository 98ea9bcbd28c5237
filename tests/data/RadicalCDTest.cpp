// The storage conventions of the root data module: dates, time stamps, year-months,
// month-days, years, clock times, days, months, durations, percentages, masks and formats.
#include "RadicalFixture.h"

#include "platform/rtl/DateUtils.h"

#include <gtest/gtest-spi.h>

#include <functional>
#include <tuple>

namespace {

// One row of a conversion table: Kind goes to module->DateOrder and Separator to
// module->DateSeparator, Entry is typed into the field, and Stored and Shown are the expected
// AsString and DisplayText. For the DD date field, Stored holds the date formatted as yyyy/mm/dd,
// or "null".
struct DateCase {
    int Kind;
    std::string Separator;
    std::string Entry;
    std::string Stored;
    std::string Shown;
};

} // namespace

// ---- binding by name ---------------------------------------------------------------------

TEST_F(RadicalTest, HandlersAndMasksArePublishedByName) {
    // The form binds handlers by name, so the field's OnGetText must resolve to the module method
    // published under that name.
    EXPECT_EQ(Field("DT")->OnGetText.Method().Name(), "DateFieldGetText");
    EXPECT_TRUE(MethodOf(module.get(), "BarCodeFieldSetText").Assigned());
    // Fits compares the method's signature with the input-event type, so only handlers of that
    // shape can be bound to OnSetText from a form.
    EXPECT_TRUE(TFieldSetTextEvent::Fits(MethodOf(module.get(), "CostFieldSetText")));
    // The provider handler needs a function code, so it cannot serve as an input event.
    EXPECT_FALSE(TFieldSetTextEvent::Fits(MethodOf(module.get(), "ProviderFieldSetText")));
    // With the module's default DateOrder, this is the same mask DateMasksFollowTheDateOrder
    // expects for kind 1.
    EXPECT_EQ(GetStrProp(module.get(), "DateFieldEditMask"), "9999/99/99;1; ");
    EXPECT_EQ(GetStrProp(module.get(), "NumberFieldEditFormat"), "##0.#######");
}

// ---- dates -------------------------------------------------------------------------------

TEST_F(RadicalTest, DateTextIsStoredAsYMDAndShownByTheDateOrder) {
    // Without the validator, the input handler's own stored text can be seen, even for dates the
    // validator would refuse, such as 2024/02/30.
    Unvalidated("DT");
    const DateCase cases[] = {
        {1, "/", "2024/1/5", "20240105", "2024/01/05"},
        {2, "/", "01/05/2024", "20240105", "01/05/2024"},
        {3, "/", "05/01/2024", "20240105", "05/01/2024"},
        {4, "/", "113/01/05", "20240105", "113/01/05"},
        {5, "/", "113/01/05", "20240105", "113/01/05"},
        {4, "/", "89/1/5", "20000105", "89/01/05"},
        {5, "/", "89/1/5", "20000105", "089/01/05"},
        {1, "-", "2024-12-31", "20241231", "2024-12-31"},
        {1, "./", "2024./12./31", "20241231", "2024.12.31"}, // displays use the first character
        {1, "", "20240105", "20240105", "20240105"},         // no separator: read by position
        {1, "/", "2024/02/30", "20240230", ""},              // no calendar date: shows nothing
        {1, "/", "", "", ""},
        {1, "/", "    /  /  ", "", ""}, // the untouched mask
        {1, "/", "2024/xx/05", "", ""},
        {1, "/", "2024/-1/05", "", ""},
    };
    // Kinds 4 and 5 add 1911 to the typed year: 113 stores 2024 and 89 stores 2000. Kind 5 shows
    // the year with three digits ("089"), and kind 4 shows it as typed.
    for (const DateCase& c : cases) {
        module->DateOrder = c.Kind;
        module->DateSeparator = c.Separator;
        // Putting "stale" first proves that an unreadable entry clears the field instead of
        // leaving the earlier value in place.
        Put("DT", "stale");
        Enter("DT", c.Entry);
        EXPECT_EQ(Stored("DT"), c.Stored) << c.Kind << " " << c.Entry;
        EXPECT_EQ(Shown("DT"), c.Shown) << c.Kind << " " << c.Entry;
        // The editor's Text and the grid's DisplayText must agree for every case.
        EXPECT_EQ(Field("DT")->Text(), c.Shown) << "an editor shows the same text";
    }
    Put("DT", Variant::Null());
    EXPECT_EQ(Shown("DT"), "");
}

// Every validator's refusals: the message together with the abort, the old value kept.
TEST_F(RadicalTest, ValidatorsRefuseWithTheirMessageAndKeepTheOldValue) {
    // Verdict sets the value with SetValue, which skips the input handler, so only OnValidate
    // judges the stored form. An empty expected code means the value is accepted.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        // dates: a stored date of the years 1753-9999
        {"DT", "20240230", "E000005"},
        {"DT", "17521231", "E000005"},
        {"DT", "2024010", "E000005"},
        {"DT", "2024O105", "E000005"},
        {"DT", "17530101", ""},
        {"DT", "99991231", ""},
        {"DT", "20240229", ""},
        {"DT", "", ""},
        // year-months: the year first, then the month
        {"YM", "202413", "E100002"},
        {"YM", "202400", "E100002"},
        {"YM", "170005", "E200820"},
        {"YM", "20245", "E200820"},
        {"YM", "175301", ""},
        {"YM", "999912", ""},
        {"YM", "", ""},
        // clock times: hours and minutes of a day
        {"HM", "2400", "E100187"},
        {"HM", "1260", "E100187"},
        {"HM", "930", "E100187"},
        {"HM", "2359", ""},
        {"HM", "0000", ""},
        // days and months
        {"DY", "32", "E000005"},
        {"DY", "00", "E000005"},
        {"DY", "31", ""},
        {"MO", "13", "E100002"},
        {"MO", "00", "E100002"},
        {"MO", "12", ""},
        // month-days of a leap year's calendar refuse what no year has
        {"MD", "0230", "E000005"},
        {"MD", "1301", "E000005"},
        {"MD", "0228", ""},
    };
    // Verdict itself fails the test for a message without EAbort, or an abort without a message.
    // Here only the returned code is compared.
    for (const auto& [field, value, verdict] : cases)
        EXPECT_EQ(Verdict(field, value, verdict), verdict) << field << " " << value;
}

// Checks the fixture's Refusal logic: each faulty validator must cause exactly one gtest failure
// that names the fault.
TEST_F(RadicalTest, AVerdictFailsWhenAMessageComesWithoutTheAbortOrTheReverse) {
    // The first lambda shows a message but lets SetValue succeed, so Refusal sees messaged without
    // aborted. The second aborts with no dialog and an empty expected code, so no answer is
    // queued.
    const std::tuple<std::function<void(TField*)>, std::string, const char*> validators[] = {
        // says no but lets the value through
        {[this](TField*) { broker->ShowMsg("E", "000005"); }, "E000005", "without the abort"},
        // refuses without a word
        {[](TField*) { Abort(); }, "", "refused without a message"},
    };
    for (const auto& [validate, message, complaint] : validators) {
        // Replacing OnValidate makes SetValue("bad") inside Verdict run the faulty lambda.
        Field("NAME")->OnValidate = validate;
        // The fake reporter collects failures raised on this thread into failures instead of
        // failing this test. Its scope ends before the assertions below, so those report normally.
        testing::TestPartResultArray failures;
        {
            testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &failures);
            Verdict("NAME", "bad", message);
        }
        // Exactly one failure is expected, so Refusal's PendingSteps check must not add a second
        // one in either case.
        ASSERT_EQ(failures.size(), 1) << complaint;
        EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find(complaint),
                  std::string::npos)
            << failures.GetTestPartResult(0).message();
    }
}

// A valid leap day is entered first so that there is an old value to keep.
TEST_F(RadicalTest, ARefusedDateKeepsTheRecordInEditWithItsOldValue) {
    Enter("DT", "2024/02/29");
    // The OK answer is queued before the refused entry, so the driver can dismiss its message
    // dialog.
    driver.AnswerDialog(mrOk);
    EXPECT_THROW(Enter("DT", "2024/02/30"), EAbort);
    // The fixture's Append left the record in insert state, and the refusal must neither cancel
    // nor post it.
    EXPECT_EQ(main->State(), dsInsert);
    EXPECT_EQ(Stored("DT"), "20240229");
    // Only one dialog is recorded, because the first entry passed silently.
    EXPECT_EQ(Messages(), std::vector<std::string>{"E000005"});
    // The user corrects the entry and goes on.
    Enter("DT", "2024/03/01");
    // Posting after the correction shows that the record stayed usable.
    main->Post();
    EXPECT_EQ(Stored("DT"), "20240301");
}

// Put bypasses the validator to store a year before 1753. After Post the record is no longer
// edited, so a direct call to the validator must show no dialog.
TEST_F(RadicalTest, DatesAreOnlyValidatedWhileTheRecordIsEdited) {
    Put("DT", "17000101");
    main->Post();
    module->DateFieldValidate(Field("DT"));
    EXPECT_TRUE(driver.Dialogs().empty());
}

TEST_F(RadicalTest, ADateTypedFieldKeepsADateOrNull) {
    const DateCase cases[] = {
        {1, "/", "2024/3/5", "2024/03/05", "2024/03/05"},
        {1, "/", "2024/02/29", "2024/02/29", "2024/02/29"},
        {3, "/", "31/12/2024", "2024/12/31", "31/12/2024"},
        {4, "/", "113/3/5", "2024/03/05", "113/03/05"},
        {1, "/", "2024/0/5", "null", ""},
        {1, "/", "soon", "null", ""},
        {1, "/", "", "null", ""},
    };
    for (const DateCase& c : cases) {
        module->DateOrder = c.Kind;
        // Each case starts from 2000-01-01, so a "null" result proves that bad entries clear the
        // date rather than keep it.
        Put("DD", Variant::FromDateTime(EncodeDate(2000, 1, 1)));
        Enter("DD", c.Entry);
        EXPECT_EQ(Field("DD")->IsNull() ? "null"
                                        : FormatDateTime("yyyy/mm/dd", Field("DD")->AsDateTime()),
                  c.Stored)
            << c.Entry;
        EXPECT_EQ(Shown("DD"), c.Shown) << c.Entry;
    }
    // The validator also refuses a real date value, here the year 1700.
    EXPECT_EQ(Verdict("DD", Variant::FromDateTime(EncodeDate(1700, 1, 1)), "E000005"), "E000005");
}

// An impossible day must be refused rather than carried into the next month: 2024/02/30 must not
// become 2024/03/01.
TEST_F(RadicalTest, ADayTheMonthDoesNotHaveIsRefusedNotRolledOn) {
    Unvalidated("DD"); // the input handler alone refuses
    const std::tuple<int, std::string> cases[] = {
        {1, "2024/02/30"}, {1, "2023/02/29"}, {3, "31/04/2024"},
        {2, "04/31/2024"}, {4, "113/02/30"},  {1, "2024/12/32"},
    };
    for (const auto& [kind, entry] : cases) {
        module->DateOrder = kind;
        Put("DD", Variant::FromDateTime(EncodeDate(2000, 1, 1)));
        // TypedVerdict goes through SetText, so the input handler alone produces the message,
        // because the validator has been removed.
        EXPECT_EQ(TypedVerdict("DD", entry, "E000005"), "E000005") << kind << " " << entry;
    }
    module->DateOrder = 1;
    EXPECT_EQ(TypedVerdict("DD", "2024/02/29", ""), "");
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd", Field("DD")->AsDateTime()), "2024/02/29");
    // SetValue skips the input handler and the validator is gone, so a direct date value raises no
    // message.
    EXPECT_EQ(Verdict("DD", Variant::FromDateTime(EncodeDate(1800, 1, 1)), ""), "");
}

// STAMP stores 17 digits, yyyymmddhhnnsszzz: "20240115130509123" shows the date as 2024/01/15 and
// the time as 13:05:09:123, with the milliseconds after a third colon.
TEST_F(RadicalTest, TimeStampsShowTheDateByTheOrderAndTheTimeToTheMillisecond) {
    Put("STAMP", "20240115130509123");
    EXPECT_EQ(Shown("STAMP"), "2024/01/15 13:05:09:123");
    // Kind 3 with "-" puts the day first: 15-01-2024.
    module->DateOrder = 3;
    module->DateSeparator = "-";
    EXPECT_EQ(Shown("STAMP"), "15-01-2024 13:05:09:123");
    Put("STAMP", Variant::Null());
    EXPECT_EQ(Shown("STAMP"), "");

    // The same handler, bound at run time to a TDateTimeField, formats a real date-time. It keeps
    // the kind 3 and "-" settings from above and pads 5 milliseconds to 005.
    TField* when = Field("WHEN");
    when->OnGetText.SetMethod(MethodOf(module.get(), "DateTimeFieldGetText"));
    Put("WHEN", Variant::FromDateTime(EncodeDateTime(2024, 1, 15, 8, 0, 1, 5)));
    EXPECT_EQ(Shown("WHEN"), "15-01-2024 08:00:01:005");
}

// ---- masks and number formats ------------------------------------------------------------

TEST_F(RadicalTest, DateMasksFollowTheDateOrder) {
    // Kinds 2 and 3 share masks. The month-day mask is the same for every kind. Kind 4 uses a
    // two-digit year and kind 5 a three-digit year.
    struct Case {
        int Kind;
        std::string Date, YearMonth, MonthDay, Year;
    };
    const Case cases[] = {
        {1, "9999/99/99;1; ", "9999/99;1; ", "99/99;1; ", "9999;1; "},
        {2, "99/99/9999;1; ", "99/9999;1; ", "99/99;1; ", "9999;1; "},
        {3, "99/99/9999;1; ", "99/9999;1; ", "99/99;1; ", "9999;1; "},
        {4, "99/99/99;1; ", "99/99;1; ", "99/99;1; ", "99;1; "},
        {5, "999/99/99;1; ", "999/99;1; ", "99/99;1; ", "999;1; "},
    };
    for (const Case& c : cases) {
        module->DateOrder = c.Kind;
        EXPECT_EQ(module->DateFieldEditMask(), c.Date) << c.Kind;
        EXPECT_EQ(module->YMFieldEditMask(), c.YearMonth) << c.Kind;
        EXPECT_EQ(module->MDFieldEditMask(), c.MonthDay) << c.Kind;
        EXPECT_EQ(module->YearFieldEditMask(), c.Year) << c.Kind;
    }
    // Only the date mask takes the "-" separator. The time and duration masks keep ":" and the
    // percent mask keeps its "%".
    module->DateOrder = 1;
    module->DateSeparator = "-";
    EXPECT_EQ(module->DateFieldEditMask(), "9999-99-99;1; ");
    EXPECT_EQ(module->TimeFieldEditMask(), "99:99;1; ");
    EXPECT_EQ(module->DayFieldEditMask(), "99;1; ");
    EXPECT_EQ(module->MonthFieldEditMask(), "99;1; ");
    EXPECT_EQ(module->SecondFieldEditMask(), "9999:99:99;1; ");
    EXPECT_EQ(module->PercentFieldEditMask(), "###.##%;1; ");
}

// Digits 0 gives seven optional decimals, 1 to 11 give that many fixed zeros, and 14 is capped at
// 11.
TEST_F(RadicalTest, NumberDisplayFormatsHaveTheDecimalsAsked) {
    const std::pair<int, std::string> cases[] = {
        {0, "#,##0.#######"},      {1, "#,##0.0"}, {3, "#,##0.000"}, {11, "#,##0.00000000000"},
        {14, "#,##0.00000000000"},
    };
    for (const auto& [digits, format] : cases)
        EXPECT_EQ(module->NumberFieldDisplayFormat(digits), format) << digits;
    // A negative digit count returns the given format unchanged.
    EXPECT_EQ(module->NumberFieldDisplayFormat(-1, "#,##0.00"), "#,##0.00");
    // The optional decimals drop trailing zeros, so 1234.5 shows as "1,234.5".
    EXPECT_EQ(FormatFloat(module->NumberFieldDisplayFormat(0), 1234.5), "1,234.5");
}

// ---- year-months -------------------------------------------------------------------------

TEST_F(RadicalTest, YearMonthsAreStoredAsYYYYMMAndShownByTheDateOrder) {
    // Spaces around the parts are trimmed. A month of 13 is stored because only the validator
    // checks the range. A text without both parts ("2024", "2024/") stores "".
    Unvalidated("YM");
    const DateCase cases[] = {
        {1, "/", "2024/5", "202405", "2024/05"},
        {1, "/", " 2024/ 05 ", "202405", "2024/05"},
        {1, "/", "2024/13", "202413", "2024/13"}, // the validator refuses it
        {2, "/", "05/2024", "202405", "05/2024"},
        {3, "/", "5/2024", "202405", "05/2024"},
        {4, "/", "113/05", "202405", "113/05"},
        {5, "/", "89/05", "200005", "089/05"},
        {4, "/", "89/05", "200005", "89/05"},
        {1, "/", "", "", ""},
        {1, "/", "2024/", "", ""},
        {1, "/", "2024", "", ""},
        {1, "/", "abc/05", "", ""},
    };
    for (const DateCase& c : cases) {
        module->DateOrder = c.Kind;
        Put("YM", "stale");
        Enter("YM", c.Entry);
        EXPECT_EQ(Stored("YM"), c.Stored) << c.Kind << " " << c.Entry;
        EXPECT_EQ(Shown("YM"), c.Shown) << c.Kind << " " << c.Entry;
    }
    module->DateOrder = 1;
    // Stored texts that cannot be read, including the four-character "2024", show as empty.
    for (const char* unreadable : {"20x405", "    05", "2024"}) {
        Put("YM", unreadable);
        EXPECT_EQ(Shown("YM"), "") << unreadable;
    }
}

// ---- month-days and years ----------------------------------------------------------------

TEST_F(RadicalTest, MonthDaysAreStoredAsMMDD) {
    // The display follows the date order: with kind 3, stored 0209 shows day first as "09/02". A
    // non-digit month ("x/5") becomes 00.
    Unvalidated("MD");
    const DateCase cases[] = {
        {1, "/", "2/9", "0209", "02/09"},   {2, "/", "12/31", "1231", "12/31"},
        {3, "/", "09/02", "0209", "09/02"}, {1, "/", "  /  ", "", ""},
        {1, "/", "x/5", "0005", "00/05"},
    };
    for (const DateCase& c : cases) {
        module->DateOrder = c.Kind;
        Enter("MD", c.Entry);
        EXPECT_EQ(Stored("MD"), c.Stored) << c.Entry;
        EXPECT_EQ(Shown("MD"), c.Shown) << c.Entry;
    }
}

// The expected verdict depends on today's year: 0229 passes only when Date() falls in a leap year.
TEST_F(RadicalTest, AMonthDayMustExistInTheCurrentYear) {
    unsigned short year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    std::string leapDay = IsLeapYear(year) ? "" : "E000005";
    EXPECT_EQ(Verdict("MD", "0229", leapDay), leapDay);
}

// YR has no validator. Kind 3 pads "24" to "0024" without adding a century. For kind 4, an empty
// entry stores 0+1911 = 1911 and shows "0". With DateOrder 0, "2024" stores and shows nothing.
TEST_F(RadicalTest, YearsAreStoredWithFourDigits) {
    const DateCase cases[] = {
        {1, "/", "2024", "2024", "2024"}, {3, "/", "24", "0024", "0024"},
        {4, "/", "113", "2024", "113"},   {5, "/", "89", "2000", "089"},
        {1, "/", "", "0000", "0000"},     {4, "/", "", "1911", "0"},
        {0, "/", "2024", "", ""},
    };
    for (const DateCase& c : cases) {
        module->DateOrder = c.Kind;
        Enter("YR", c.Entry);
        EXPECT_EQ(Stored("YR"), c.Stored) << c.Kind << " " << c.Entry;
        EXPECT_EQ(Shown("YR"), c.Shown) << c.Kind << " " << c.Entry;
    }
}

// ---- clock times, days, months -----------------------------------------------------------

TEST_F(RadicalTest, ClockTimesAreStoredAsHHMM) {
    // A lone number is taken as hours ("7" gives 0700), and non-digits read as 00. "24:00" is
    // stored only because the validator was removed.
    Unvalidated("HM");
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"9:30", "0930", "09:30"}, {"24:00", "2400", "24:00"}, {"  :  ", "", ""},
        {"7", "0700", "07:00"},    {"ab:5", "0005", "00:05"},
    };
    for (const auto& [entry, stored, shown] : cases) {
        Enter("HM", entry);
        EXPECT_EQ(Stored("HM"), stored) << entry;
        EXPECT_EQ(Shown("HM"), shown) << entry;
    }
}

// " 5 " is trimmed and padded to "05". "x" fails with EConvertError from the input handler and
// shows no dialog, unlike the validators' message-plus-EAbort refusals.
TEST_F(RadicalTest, DaysAndMonthsAreTwoDigitsInRange) {
    Enter("DY", " 5 ");
    EXPECT_EQ(Stored("DY"), "05");
    Enter("MO", "");
    EXPECT_EQ(Stored("MO"), "");
    EXPECT_THROW(Enter("DY", "x"), EConvertError);
    EXPECT_TRUE(driver.Dialogs().empty());
}

// An entry whose stored form is too long for the field is refused with the field's message;
// cutting it would store another value than the one typed.
TEST_F(RadicalTest, AnEntryTooLongForItsFieldIsRefusedNotCut) {
    // The field sizes are YM 6, DY 2, MO 2, YR 4, HM 4, MD 4 and DT 8. For example, "2024/123"
    // would store seven characters in YM. With kind 4, "8089" gives 8089+1911 = 10000, which is
    // five digits.
    const std::tuple<std::string, int, std::string, std::string> cases[] = {
        {"YM", 1, "2024/123", "E100002"},
        {"YM", 3, "123/2024", "E100002"},
        {"YM", 1, "20245/01", "E200820"},
        {"YM", 4, "8089/01", "E200820"},
        {"YM", 1, "2024/12", ""},
        {"DY", 1, "123", "E000005"},
        {"DY", 1, "7", ""},
        {"MO", 1, "123", "E100002"},
        {"YR", 1, "20245", "E200820"},
        {"YR", 4, "8089", "E200820"},
        {"YR", 1, "2024", ""},
        {"HM", 1, "9:300", "E100187"},
        {"HM", 1, "123:00", "E100187"},
        {"HM", 1, "9:30", ""},
        {"MD", 1, "2/300", "E000005"},
        {"MD", 3, "300/2", "E000005"},
        {"DT", 1, "20245/01/01", "E000005"},
        {"DT", 1, "2024/01/123", "E000005"},
        {"DT", 3, "05/01/2024", ""},
    };
    for (const auto& [field, kind, entry, verdict] : cases) {
        module->DateOrder = kind;
        EXPECT_EQ(TypedVerdict(field, entry, verdict), verdict) << field << " " << entry;
    }
}

// ---- durations and percentages -----------------------------------------------------------

TEST_F(RadicalTest, DurationsAreStoredAsSeconds) {
    // Hours, minutes and seconds become a single count: 12*3600+30*60+15 = 45015, and 9999:59:59
    // gives 35999999. The display pads hours to four digits.
    const std::tuple<std::string, long long, std::string> cases[] = {
        {"0012:30:15", 45015, "0012:30:15"},
        {"12:30:15", 45015, "0012:30:15"},
        {"0", 0, "0000:00:00"},
        {"    :  :  ", 0, "0000:00:00"},
        {"9999:59:59", 35999999, "9999:59:59"},
    };
    for (const auto& [entry, seconds, shown] : cases) {
        Enter("SECS", entry);
        EXPECT_EQ(Field("SECS")->AsLargeInt(), seconds) << entry;
        EXPECT_EQ(Shown("SECS"), shown) << entry;
    }
    // A negative count shows with a leading minus sign, for example -3600 shows as -0001:00:00.
    Put("SECS", -3600);
    EXPECT_EQ(Shown("SECS"), "-0001:00:00");
    Put("SECS", Variant::Null());
    EXPECT_EQ(Shown("SECS"), "");
}

// Each refused entry needs its own OK answer. Hours above 9999, minutes or seconds of 60 or more,
// and a negative entry are all refused, even though negative stored values still display.
TEST_F(RadicalTest, ABadDurationIsRefusedAndTheValueKept) {
    Put("SECS", 60);
    for (const char* entry : {"1:75:00", "0001:00:60", "10000:00:00", "-1:00:00"}) {
        driver.AnswerDialog(mrOk);
        EXPECT_THROW(Enter("SECS", entry), EAbort) << entry;
        EXPECT_EQ(Field("SECS")->AsInteger(), 60) << entry;
    }
    EXPECT_EQ(Messages(), std::vector<std::string>(4, "E100187"));
    EXPECT_EQ(main->State(), dsInsert);
}

// IsValidDuration accepts an empty text, or exactly four hour digits followed by colon-separated
// minutes and seconds below 60.
TEST_F(RadicalTest, DurationTextsHaveFourDigitHoursAndMinutesAndSecondsBelowSixty) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"0000:00:00", true},
        {"0123:59:59", true},
        {"0001:60:00", false},
        {"0001:00:60", false},
        {"001:00:00", false},
        {"-001:00:00", false},
        {"0001-00-00", false},
        {"00a1:00:00", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(module->IsValidDuration(text), valid) << text;
}

// Entries are divided by 100 with or without the "%" sign: "150" gives 1.5. Unreadable text gives
// 0, and the display uses two decimals.
TEST_F(RadicalTest, PercentagesAreStoredAsFractions) {
    const std::tuple<std::string, double, std::string> cases[] = {
        {"12.5 %", 0.125, "12.50%"}, {" 12.50%", 0.125, "12.50%"}, {"7%", 0.07, "7.00%"},
        {"150", 1.5, "150.00%"},     {"abc", 0, "0.00%"},          {"   .  %", 0, "0.00%"},
    };
    for (const auto& [entry, fraction, shown] : cases) {
        Enter("PCT", entry);
        EXPECT_DOUBLE_EQ(Field("PCT")->AsFloat(), fraction) << entry;
        EXPECT_EQ(Shown("PCT"), shown) << entry;
    }
    Put("PCT", Variant::Null());
    EXPECT_EQ(Shown("PCT"), "");
}
