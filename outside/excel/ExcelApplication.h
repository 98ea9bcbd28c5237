#pragma once
// The spreadsheet application "Excel.Application", driven through automation the way the
// module's exports drive it: the application has Workbooks (Add), SheetsInNewWorkbook,
// Visible and Quit; a workbook its ActiveSheet, Worksheets(index), SaveAs (FileName),
// FullName and Close; a sheet its Name and Cells(row, col); a cell its Value,
// NumberFormatLocal (also NumberFormat), Font and Select; a font its Name, FontStyle
// ("Regular", "Bold", "Italic", "Bold Italic"), Bold, Italic, Underline (2 single, -4142
// none), Strikethrough, Size, Color (0xBBGGRR) and ColorIndex (1..8 of the standard palette).
//
// The workbooks are Office Open XML files written with libxlsxwriter (see XlsxWorkbook.h):
// rows go out in order, so memory stays bounded for big exports. A text put into a cell that
// is not formatted as text ("@") becomes a number when it reads as one, as the application
// does. Making the application visible opens its saved workbooks with the desktop (the
// application driver's shell call), and a workbook saved while it is visible opens too.
#include "platform/rtl/Dispatch.h"

inline constexpr const char* ExcelApplicationClassName = "Excel.Application";

/// A new application with no workbook.
DispatchPtr CreateExcelApplication();
/// Registers ExcelApplicationClassName, so CreateOleObject makes applications.
void RegisterExcelApplicationClass();
