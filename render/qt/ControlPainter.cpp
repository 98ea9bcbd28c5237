/*
 * Paints the framework's controls onto a QPainter, choosing the look by each control's dynamic
 * type in PaintControl. Frames, combo boxes, push buttons, check boxes, group boxes, tabs,
 * progress bars and tool buttons come from the host widget's QStyle, fed by InitOption with the
 * control's size, state, font and colours. Forms, owner-drawn items, glyphs and plain custom
 * controls paint themselves through a TQtCanvas wrapping the same painter. All drawing is in the
 * control's own coordinates, from (0,0) to its width and height. The drop-down or look-up button
 * and the tab rectangles are written into TPaintedParts while painting, and TabRowHeight gives the
 * tab painter and PageDisplayRect the same tab-row height.
 */
#include "render/qt/ControlPainter.h"

#include "platform/controls/Forms.h"
#include "platform/dataaware/DataCombo.h"
#include "platform/graphics/RecordingCanvas.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/ListViews.h"
#include "platform/widgets/StdCtrls.h"
#include "render/qt/QtCanvas.h"
#include "render/qt/QtFonts.h"

#include <QStyle>
#include <QStyleOption>
#include <qdrawutil.h>

namespace {

// Pixels of padding between the left and right edge of an edit, memo, combo text box or status
// panel and its text.
constexpr int TextMargin = 3;

// Every rectangle here starts at (0,0), so the control's position on its parent plays no part.
QRect ClientOf(const TControl& control) {
    return QRect(0, 0, control.Width(), control.Height());
}

// A disabled control always draws its text in clGrayText, whatever its font colour.
QColor TextColor(const TControl& control) {
    return control.Enabled() ? ToQColor(control.Font()->Color()) : ToQColor(clGrayText);
}

// Copies the widget's palette and direction, then overrides the rectangle, the state, the font
// metrics and the three text roles from the framework control, so the style draws at the control's
// size, in its font colour and with its enabled and focus state.
void InitOption(QStyleOption& option, const TControl& control, QWidget& widget, bool focused) {
    option.initFrom(&widget);
    option.rect = ClientOf(control);
    // Cleared first so the state flags initFrom took from the host widget do not leak in; only
    // Enabled and HasFocus are set from the control.
    option.state = QStyle::State_None;
    if (control.Enabled())
        option.state |= QStyle::State_Enabled;
    if (focused)
        option.state |= QStyle::State_HasFocus;
    option.fontMetrics = QFontMetrics(ToQFont(*control.Font()));
    option.palette.setColor(QPalette::ButtonText, TextColor(control));
    option.palette.setColor(QPalette::WindowText, TextColor(control));
    option.palette.setColor(QPalette::Text, TextColor(control));
}

/// Lets the control paint itself on the canvas (nothing for controls that do not paint).
void PaintThroughCanvas(TControl& control, QPainter& painter) {
    // The control's PaintTo may change pen, brush, font or clip; save and restore keep those
    // changes from reaching whatever is drawn afterwards on the same painter.
    painter.save();
    TQtCanvas canvas(painter);
    control.PaintTo(canvas);
    painter.restore();
}

/// Whether the control paints something itself (a caption beside the system's box).
bool PaintsItself(TControl& control) {
    // Runs a full PaintTo onto a recording canvas, which draws nothing visible; a single recorded
    // operation counts as painting. The control is therefore painted twice when PaintCheckControl
    // goes on to paint it for real.
    TRecordingCanvas recorder;
    control.PaintTo(recorder);
    return !recorder.Operations().empty();
}

void PaintBackground(const TControl& control, QPainter& painter) {
    painter.fillRect(ClientOf(control), ToQColor(control.Color()));
}

// Fills the client area with `background`, or with clBtnFace while the control is disabled, then
// lets the style draw its line-edit frame over it.
void PaintEditFrame(const TControl& control, QPainter& painter, QWidget& widget, bool focused,
                    TColor background) {
    QStyleOptionFrame frame;
    InitOption(frame, control, widget, focused);
    frame.lineWidth = 1;
    painter.fillRect(ClientOf(control), ToQColor(control.Enabled() ? background : clBtnFace));
    widget.style()->drawPrimitive(QStyle::PE_FrameLineEdit, &frame, &painter, &widget);
}

/// The text, the selection and the caret of a one-line edit, within `box`.
void PaintEditText(TCustomEdit& edit, QPainter& painter, bool focused, const QRect& box) {
    QFont font = ToQFont(*edit.Font());
    QFontMetrics metrics(font);
    QString text = ToQString(edit.Text());
    // Centres one line vertically. Example: box top 0, height 21, font height 15, ascent 12 gives
    // a baseline at 0 + 3 + 12 = 15.
    int baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    painter.setFont(font);
    // Positions are counted in UTF-32 code points, so SelStart counts characters rather than
    // UTF-16 units; it is clamped to 0 through the text length.
    int start = std::clamp(edit.SelStart(), 0, static_cast<int>(text.toStdU32String().size()));
    auto widthOf = [&](int characters) {
        return metrics.horizontalAdvance(
            QString::fromStdU32String(text.toStdU32String().substr(0, characters)));
    };
    // Keep the caret in sight: shift the text left when it would stand past the box.
    int caretX = widthOf(start);
    // Example: caret at 150 px in a 100 px box gives a shift of 52, putting the caret at 98, two
    // pixels inside the right edge. A caret within width - 2 gives no shift.
    int shift = std::max(0, caretX - box.width() + 2);
    painter.save();
    // The shifted text starts left of the box; the clip keeps it, and the selection, inside.
    painter.setClipRect(box);
    // The selection is shown only while focused. Its end is not clamped, but substr takes counts
    // past the end as the whole text, so widthOf(end) never exceeds the full width.
    if (focused && edit.SelLength() > 0) {
        int end = start + edit.SelLength();
        QRect selection(box.left() + widthOf(start) - shift, box.top() + 2,
                        widthOf(end) - widthOf(start), box.height() - 4);
        painter.fillRect(selection, ToQColor(clHighlight));
    }
    painter.setPen(TextColor(edit));
    painter.drawText(box.left() - shift, baseline, text);
    // The caret is a one-pixel bar the height of the font at the caret position, drawn only for a
    // focused edit that is not read-only.
    if (focused && !edit.ReadOnly()) {
        int x = box.left() + caretX - shift;
        painter.fillRect(QRect(x, baseline - metrics.ascent(), 1, metrics.height()),
                         ToQColor(clWindowText));
    }
    painter.restore();
}

// Joins the memo's lines with newlines and draws them as one block from the top of the box. There
// is no scroll offset, so the first line always stands at the top.
void PaintMemoText(TMemo& memo, QPainter& painter) {
    QFont font = ToQFont(*memo.Font());
    QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(TextColor(memo));
    QRect box = ClientOf(memo).adjusted(TextMargin, 2, -TextMargin, -2);
    painter.save();
    painter.setClipRect(box);
    int flags = Qt::AlignTop | (memo.WordWrap() ? Qt::TextWordWrap : 0);
    flags |= memo.Alignment() == taRightJustify ? Qt::AlignRight
             : memo.Alignment() == taCenter     ? Qt::AlignHCenter
                                                : Qt::AlignLeft;
    QStringList lines;
    for (int i = 0; i < memo.Lines()->Count(); ++i)
        lines << ToQString(memo.Lines()->Strings(i));
    painter.drawText(box, flags, lines.join('\n'));
    painter.restore();
}

// bsNone gives a plain fill in the edit's colour with no frame, even while disabled. TMemo is
// tested with dynamic_cast because it is itself a TCustomEdit and needs the multi-line painter.
void PaintEdit(TCustomEdit& edit, QPainter& painter, QWidget& widget, bool focused) {
    if (edit.BorderStyle() == bsNone)
        painter.fillRect(ClientOf(edit), ToQColor(edit.Color()));
    else
        PaintEditFrame(edit, painter, widget, focused, edit.Color());
    if (auto* memo = dynamic_cast<TMemo*>(&edit))
        PaintMemoText(*memo, painter);
    else
        PaintEditText(edit, painter, focused,
                      ClientOf(edit).adjusted(TextMargin, 0, -TextMargin, 0));
}

/// The dialog combo's button: a small push button with an ellipsis, sunken while held, its
/// dots grey while the control is disabled.
void PaintDialogButton(const TDataComboDlg& combo, QPainter& painter, QWidget& widget,
                       const QRect& rect) {
    QStyleOptionButton option;
    InitOption(option, combo, widget, false);
    option.rect = rect;
    // Sunken while ButtonDown holds, raised otherwise; the style draws only the bevel, and the
    // dots are painted below.
    option.state |= combo.ButtonDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    if (!combo.Enabled())
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    painter.fillRect(rect, ToQColor(clBtnFace));
    widget.style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, &widget);
    // Three dots of two pixels, centred; a pressed button moves its face down and right.
    const int shift = combo.ButtonDown() ? 1 : 0;
    const int dot = 2;
    const int gap = 2;
    // Three dots of 2 px with two 2 px gaps span 10 px. Example: a 17 px wide button starts them
    // at left + 3, or left + 4 while pressed.
    int x = rect.left() + (rect.width() - (3 * dot + 2 * gap)) / 2 + shift;
    int y = rect.top() + (rect.height() - dot) / 2 + shift;
    for (int i = 0; i < 3; ++i) {
        QRect face(x + i * (dot + gap), y, dot, dot);
        if (!combo.Enabled())
            painter.fillRect(face.translated(1, 1), ToQColor(clBtnHighlight));
        painter.fillRect(face, ToQColor(combo.Enabled() ? clBtnText : clGrayText));
    }
}

/// An edit with its look-up button at the right edge; the text stays left of the button.
void PaintDialogCombo(TDataComboDlg& combo, QPainter& painter, QWidget& widget, bool focused,
                      TPaintedParts& parts) {
    if (combo.BorderStyle() == bsNone)
        painter.fillRect(ClientOf(combo), ToQColor(combo.Color()));
    else
        PaintEditFrame(combo, painter, widget, focused, combo.Color());
    QRect text = ClientOf(combo).adjusted(TextMargin, 0, -TextMargin, 0);
    // Cleared on each paint so a combo whose button is hidden reports an empty rectangle instead
    // of one left from an earlier paint.
    parts.DropDownButton = QRect();
    if (combo.ShowButton()) {
        // Inside the frame, so the edit's border runs round the button too.
        int inset = combo.BorderStyle() == bsNone ? 0 : 1;
        // ButtonRect comes from the control; with a frame it is pulled in one pixel at the top,
        // right and bottom so the frame stays visible around the button.
        QRect button = ToQRect(combo.ButtonRect()).adjusted(0, inset, -inset, -inset);
        parts.DropDownButton = button;
        // The text box ends two pixels left of the button; because the text is painted last and
        // clipped to that box, scrolled text never covers the button.
        text.setRight(button.left() - 2);
        PaintDialogButton(combo, painter, widget, button);
    }
    PaintEditText(combo, painter, focused, text);
}

void PaintComboBox(TCustomComboBox& combo, QPainter& painter, QWidget& widget, bool focused,
                   TPaintedParts& parts) {
    QStyleOptionComboBox option;
    InitOption(option, combo, widget, focused);
    // Only csDropDown and csSimple are editable; the owner-drawn and list styles are treated as
    // fixed lists.
    option.editable = combo.Style() == csDropDown || combo.Style() == csSimple;
    option.currentText = ToQString(combo.Text());
    option.frame = true;
    option.palette.setColor(QPalette::Base, ToQColor(combo.Color()));
    QStyle* style = widget.style();
    style->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, &widget);
    // The arrow's rectangle is taken from the same style and option that drew it, so the recorded
    // part matches what is on screen.
    parts.DropDownButton =
        style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &widget);
    QRect field =
        style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &widget);
    painter.save();
    painter.setClipRect(field);
    // Owner-drawn combos with a chosen item paint that item through the program's DrawItem. The
    // rectangle is widened by one on the right and bottom because QRect's right() and bottom() are
    // inclusive while the framework's Rect takes exclusive edges.
    bool ownerDrawn = combo.Style() == csOwnerDrawFixed || combo.Style() == csOwnerDrawVariable;
    if (ownerDrawn && combo.ItemIndex() >= 0) {
        // The program paints the chosen item in the edit part too.
        TQtCanvas canvas(painter);
        canvas.Font()->Assign(combo.Font());
        canvas.Brush()->SetColor(focused ? clHighlight : combo.Color());
        canvas.Font()->SetColor(focused ? clHighlightText : combo.Font()->Color());
        TOwnerDrawState state{odComboBoxEdit};
        if (focused)
            state.Include(odFocused).Include(odSelected);
        combo.DrawItem(combo.ItemIndex(),
                       Rect(field.left(), field.top(), field.right() + 1, field.bottom() + 1),
                       state, canvas);
        // The early return still needs the restore to balance the save above.
        painter.restore();
        return;
    }
    painter.setFont(ToQFont(*combo.Font()));
    // A focused non-editable combo shows its text highlighted like a selected list item; an
    // editable one shows plain text and a caret.
    if (focused && !option.editable) {
        painter.fillRect(field, ToQColor(clHighlight));
        painter.setPen(ToQColor(clHighlightText));
    } else {
        painter.setPen(TextColor(combo));
    }
    painter.drawText(field.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     option.currentText);
    if (focused && option.editable) {
        // The caret always stands at the end of the text; no caret position is read from the
        // combo.
        int x = field.left() + 1 +
                QFontMetrics(ToQFont(*combo.Font())).horizontalAdvance(option.currentText);
        painter.fillRect(QRect(x, field.top() + 2, 1, field.height() - 4), ToQColor(clWindowText));
    }
    painter.restore();
}

// Frames the list, then lets the program paint each visible item through DrawItem, clipped two
// pixels inside the frame.
void PaintListBox(TCustomListBox& list, QPainter& painter, QWidget& widget, bool focused) {
    PaintEditFrame(list, painter, widget, focused, list.Color());
    painter.save();
    painter.setClipRect(ClientOf(list).adjusted(2, 2, -2, -2));
    TQtCanvas canvas(painter);
    canvas.Font()->Assign(list.Font());
    // Starts at TopIndex, with a negative value read as 0, and stops at the first item whose top
    // lies at or below the control's bottom edge.
    for (int i = std::max(0, list.TopIndex()); i < list.Items()->Count(); ++i) {
        TRect rect = list.ItemRect(i);
        if (rect.Top >= list.Height())
            break;
        TOwnerDrawState state;
        // An item counts as selected when Selected reports it or when it is the ItemIndex item, so
        // a single-select list shows its current item highlighted.
        bool selected = list.Selected(i) || i == list.ItemIndex();
        // The canvas colours are set before DrawItem so an item that paints with the canvas
        // defaults already gets the selection or normal colours.
        canvas.Brush()->SetColor(selected ? clHighlight : list.Color());
        canvas.Font()->SetColor(selected ? clHighlightText : list.Font()->Color());
        if (selected)
            state.Include(odSelected);
        if (focused && i == list.ItemIndex())
            state.Include(odFocused);
        list.DrawItem(i, rect, state, canvas);
    }
    painter.restore();
}

/// The first image of a glyph strip (the "up" look).
QImage UpGlyph(const TBitmap& strip, int numGlyphs) {
    // A strip holds NumGlyphs images side by side, and the first is the up look. Example: 64 px
    // wide, 4 glyphs gives the first 16 px. A count of 0 or less is taken as 1, which returns the
    // whole strip.
    int width = strip.Width() / std::max(1, numGlyphs);
    return ToQImage(strip).copy(0, 0, width, strip.Height());
}

/// A glyph and a caption side by side, centred in the button.
void PaintGlyphAndCaption(const TControl& button, QPainter& painter, const QImage& glyph) {
    QFont font = ToQFont(*button.Font());
    QFontMetrics metrics(font);
    QString caption = ToQString(button.Caption());
    // The 4 px gap is used only when both a glyph and a caption are present.
    int gap = glyph.isNull() || caption.isEmpty() ? 0 : 4;
    int total = glyph.width() + gap + metrics.horizontalAdvance(caption);
    // Centres glyph, gap and caption as one run. Example: width 75, glyph 16, gap 4, caption 30
    // gives a total of 50 and x = 12.
    int x = (button.Width() - total) / 2;
    if (!glyph.isNull())
        painter.drawImage(x, (button.Height() - glyph.height()) / 2, glyph);
    painter.setFont(font);
    painter.setPen(TextColor(button));
    // TextShowMnemonic makes an "&" in the caption underline the following letter instead of being
    // shown.
    painter.drawText(QRect(x + glyph.width() + gap, 0, button.Width(), button.Height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, caption);
}

/// Speed buttons paint their glyph; the bevel (unless flat) and the caption come from here.
void PaintSpeedButton(TSpeedButton& button, QPainter& painter, QWidget& widget) {
    // A speed button without a caption paints itself entirely, glyph included. With a caption, the
    // face, the up glyph and the caption are drawn here, and the button's own painting is not
    // used.
    if (button.Caption().empty()) {
        PaintThroughCanvas(button, painter);
    } else {
        painter.fillRect(ClientOf(button), ToQColor(clBtnFace));
        QImage glyph =
            button.Glyph()->Empty() ? QImage() : UpGlyph(*button.Glyph(), button.NumGlyphs());
        PaintGlyphAndCaption(button, painter, glyph);
    }
    // The shade panel is drawn last, over the face: always for a raised button, and for a flat one
    // only while it is down, sunken when Down.
    if (!button.Flat() || button.Down())
        qDrawShadePanel(&painter, ClientOf(button), widget.palette(), button.Down(), 1);
}

void PaintPushButton(TButton& button, QPainter& painter, QWidget& widget, bool focused) {
    QStyleOptionButton option;
    InitOption(option, button, widget, focused);
    option.text = ToQString(button.Caption());
    if (button.Default())
        option.features |= QStyleOptionButton::DefaultButton;
    painter.setFont(ToQFont(*button.Font()));
    QStyle* style = widget.style();
    // TBitBtn is a TButton, and the style's full push button would draw only the caption. The
    // bevel and focus rectangle therefore come from the style, while a non-empty glyph is drawn
    // beside the caption by PaintGlyphAndCaption.
    if (auto* bitBtn = dynamic_cast<TBitBtn*>(&button)) {
        // The glyph comes from the button itself; the bevel and caption from the style.
        style->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, &widget);
        QRect client = ClientOf(button);
        if (bitBtn->Glyph()->Empty())
            style->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, &widget);
        else
            PaintGlyphAndCaption(button, painter, UpGlyph(*bitBtn->Glyph(), bitBtn->NumGlyphs()));
        if (focused) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            // The focus rectangle sits four pixels inside the button's edge.
            focus.rect = client.adjusted(4, 4, -4, -4);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, &widget);
        }
        return;
    }
    style->drawControl(QStyle::CE_PushButton, &option, &painter, &widget);
}

/// The check state a check or radio control shows, read from what it publishes.
QStyle::StateFlag CheckStateOf(TControl& control) {
    // Checked in order: a TCheckBox's three states, a TRadioButton's Checked, then any control
    // publishing a "Checked" property read by RTTI. Everything else shows unchecked.
    if (auto* box = dynamic_cast<TCheckBox*>(&control))
        return box->State() == cbChecked  ? QStyle::State_On
               : box->State() == cbGrayed ? QStyle::State_NoChange
                                          : QStyle::State_Off;
    if (auto* radio = dynamic_cast<TRadioButton*>(&control))
        return radio->Checked() ? QStyle::State_On : QStyle::State_Off;
    if (IsPublishedProp(&control, "Checked"))
        return GetPropValue(&control, "Checked").AsBoolean() ? QStyle::State_On : QStyle::State_Off;
    return QStyle::State_Off;
}

bool IsRadio(const TControl& control) {
    // The class-name test also makes controls whose class name contains "Radio" draw a round
    // indicator without deriving from TRadioButton.
    return dynamic_cast<const TRadioButton*>(&control) ||
           control.ClassName().find("Radio") != std::string::npos;
}

void PaintCheckControl(TControl& control, QPainter& painter, QWidget& widget, bool focused) {
    QStyleOptionButton option;
    InitOption(option, control, widget, focused);
    option.state |= CheckStateOf(control);
    bool radio = IsRadio(control);
    QStyle* style = widget.style();
    // A published Alignment of "taLeftJustify" puts the caption on the left and the box on the
    // right.
    bool leftCaption = IsPublishedProp(&control, "Alignment") &&
                       GetPropValue(&control, "Alignment").AsString() == "taLeftJustify";
    // When the control paints its own caption, only the indicator comes from the style. It is
    // sized by the style's metric, centred vertically, and placed at the left edge or at the right
    // one for a left caption, and then the control paints over it.
    if (PaintsItself(control)) {
        // The control paints its caption; the style gives the box.
        int size = style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth
                                            : QStyle::PM_IndicatorWidth,
                                      &option, &widget);
        int x = leftCaption ? control.Width() - size : 0;
        option.rect = QRect(x, (control.Height() - size) / 2, size, size);
        style->drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox,
                             &option, &painter, &widget);
        PaintThroughCanvas(control, painter);
        return;
    }
    option.text = ToQString(control.Caption());
    // Without self-painting, the style draws box and caption together, and right-to-left direction
    // mirrors them so the box lands on the right.
    if (leftCaption)
        option.direction = Qt::RightToLeft;
    painter.setFont(ToQFont(*control.Font()));
    style->drawControl(radio ? QStyle::CE_RadioButton : QStyle::CE_CheckBox, &option, &painter,
                       &widget);
}

/// Group boxes and radio groups: a frame with the caption in its top edge.
void PaintGroupBox(TControl& group, QPainter& painter, QWidget& widget) {
    // The group's background is filled before the style draws the frame and the caption in its top
    // edge.
    PaintBackground(group, painter);
    QStyleOptionGroupBox option;
    InitOption(option, group, widget, false);
    option.text = ToQString(group.Caption());
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textColor = TextColor(group);
    option.textAlignment = Qt::AlignLeft;
    painter.setFont(ToQFont(*group.Font()));
    widget.style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, &widget);
}

void PaintPageControl(TPageControl& pages, QPainter& painter, QWidget& widget,
                      TPaintedParts& parts) {
    PaintBackground(pages, painter);
    QStyle* style = widget.style();
    QStyleOptionTabWidgetFrame frame;
    InitOption(frame, pages, widget, false);
    // The page frame begins two pixels above the bottom of the tab row, so the tabs overlap its
    // top line.
    frame.rect = ClientOf(pages).adjusted(0, TabRowHeight(pages) - 2, 0, 0);
    style->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, &widget);
    QFont font = ToQFont(*pages.Font());
    QFontMetrics metrics(font);
    painter.setFont(font);
    int x = 2;
    // Rebuilt on every paint, in tab order, so entry i is the rectangle of tab i as drawn.
    parts.Tabs.clear();
    // Runs until PageForTab returns null, so the number of tabs comes only from the page control.
    for (int tab = 0;; ++tab) {
        TTabSheet* page = pages.PageForTab(tab);
        if (!page)
            break;
        QString caption = ToQString(page->Caption());
        // A positive TabWidth fixes every tab's width; otherwise each is its caption width plus 16
        // px.
        int width =
            pages.TabWidth() > 0 ? pages.TabWidth() : metrics.horizontalAdvance(caption) + 16;
        QRect rect(x, 0, width, TabRowHeight(pages));
        parts.Tabs.push_back(rect);
        bool active = page == pages.ActivePage();
        // Owner-drawn tabs go to the program's DrawTab with an exclusive-edge rectangle and the
        // active flag; the caption is then not drawn here.
        if (pages.OwnerDraw()) {
            TQtCanvas canvas(painter);
            canvas.Font()->Assign(pages.Font());
            pages.DrawTab(tab, Rect(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1),
                          active, canvas);
        } else {
            QStyleOptionTab option;
            InitOption(option, pages, widget, false);
            // Inactive tabs start two pixels lower, so the active tab stands taller than the
            // others.
            option.rect = active ? rect : rect.adjusted(0, 2, 0, 0);
            option.shape = QTabBar::RoundedNorth;
            if (active)
                option.state |= QStyle::State_Selected;
            style->drawControl(QStyle::CE_TabBarTabShape, &option, &painter, &widget);
            painter.setPen(TextColor(pages));
            painter.drawText(option.rect, Qt::AlignCenter | Qt::TextShowMnemonic, caption);
        }
        x += width;
    }
}

void PaintStatusBar(TStatusBar& bar, QPainter& painter) {
    PaintBackground(bar, painter);
    QFont font = ToQFont(*bar.Font());
    painter.setFont(font);
    painter.setPen(TextColor(bar));
    // A one-pixel line in the shadow colour runs along the bar's top edge.
    painter.setPen(ToQColor(clBtnShadow));
    painter.drawLine(0, 0, bar.Width(), 0);
    painter.setPen(TextColor(bar));
    // SimpleText is shown when SimplePanel is set or when the bar has no panels.
    if (bar.SimplePanel() || bar.Panels()->Count() == 0) {
        painter.drawText(ClientOf(bar).adjusted(TextMargin, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, ToQString(bar.SimpleText()));
        return;
    }
    int x = 0;
    for (int i = 0; i < bar.Panels()->Count(); ++i) {
        TStatusPanel* panel = bar.Panels()->Items(i);
        bool last = i + 1 == bar.Panels()->Count();
        // The last panel takes whatever width remains. Example: a 400 px bar with panels of 100
        // and 150 gives the third panel 150 px, whatever its own Width is.
        int width = last ? bar.Width() - x : panel->Width();
        // Each panel is two pixels narrower than its slot, leaving a gap before the next, and runs
        // from y = 2 to one pixel above the bottom.
        QRect rect(x, 2, width - 2, bar.Height() - 3);
        // The bevel is a one-pixel outline, in the shadow colour when lowered and the highlight
        // colour when raised; pbNone draws none.
        if (panel->Bevel() != pbNone) {
            painter.setPen(ToQColor(panel->Bevel() == pbLowered ? clBtnShadow : clBtnHighlight));
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
        }
        int align = panel->Alignment() == taRightJustify ? Qt::AlignRight
                    : panel->Alignment() == taCenter     ? Qt::AlignHCenter
                                                         : Qt::AlignLeft;
        painter.setPen(TextColor(bar));
        painter.drawText(rect.adjusted(TextMargin, 0, -TextMargin, 0), align | Qt::AlignVCenter,
                         ToQString(panel->Text()));
        x += width;
    }
}

void PaintProgressBar(TProgressBar& bar, QPainter& painter, QWidget& widget) {
    QStyleOptionProgressBar option;
    InitOption(option, bar, widget, false);
    option.minimum = bar.Min();
    option.maximum = bar.Max();
    // Min, Max and Position go to the style unchanged; the style computes the filled share from
    // them.
    option.progress = bar.Position();
    option.state |= QStyle::State_Horizontal;
    widget.style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, &widget);
}

/// Width of the arrow part of a drop-down tool button.
constexpr int DropDownArrowWidth = 12;

void PaintToolButton(TToolButton& button, QPainter& painter, QWidget& widget,
                     TPaintedParts& parts) {
    // Separators and dividers are one vertical shadow line at the button's horizontal centre, two
    // pixels short of the top and three of the bottom.
    if (button.Style() == tbsSeparator || button.Style() == tbsDivider) {
        painter.setPen(ToQColor(clBtnShadow));
        painter.drawLine(button.Width() / 2, 2, button.Width() / 2, button.Height() - 3);
        return;
    }
    QStyleOptionToolButton option;
    InitOption(option, button, widget, false);
    // AutoRaise gives the flat tool-button look; a Down button is drawn sunken and on.
    option.state |= QStyle::State_AutoRaise;
    if (button.Down())
        option.state |= QStyle::State_Sunken | QStyle::State_On;
    option.text = ToQString(button.Caption());
    option.toolButtonStyle = Qt::ToolButtonTextOnly;
    parts.DropDownButton = QRect();
    if (button.Style() == tbsDropDown) {
        option.features |= QStyleOptionToolButton::MenuButtonPopup;
        option.subControls |= QStyle::SC_ToolButtonMenu;
        // The drop-down arrow is taken as the rightmost 12 px of the button at full height and
        // recorded in parts.
        parts.DropDownButton =
            QRect(button.Width() - DropDownArrowWidth, 0, DropDownArrowWidth, button.Height());
    }
    auto* bar = dynamic_cast<TToolBar*>(button.Parent());
    // Images come from the parent tool bar's list. With a valid ImageIndex the panel and the
    // centred image are drawn and the caption is not; otherwise the style draws a text-only
    // button.
    TCustomImageList* images = bar ? bar->Images() : nullptr;
    if (images && button.ImageIndex() >= 0 && button.ImageIndex() < images->Count()) {
        widget.style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, &widget);
        TQtCanvas canvas(painter);
        images->Draw(canvas, (button.Width() - images->Width()) / 2,
                     (button.Height() - images->Height()) / 2, button.ImageIndex());
        return;
    }
    widget.style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, &widget);
}

// Draws one text line per row inside an edit frame, highlighting the selected ones. Rows are font
// height + 2 px, starting at y = 2, with no scrolling. It stops after the first row that runs past
// the bottom edge.
void PaintRows(const TControl& control, QPainter& painter, QWidget& widget,
               const std::vector<std::pair<QString, bool>>& rows) {
    PaintEditFrame(control, painter, widget, false, control.Color());
    QFont font = ToQFont(*control.Font());
    QFontMetrics metrics(font);
    painter.save();
    painter.setClipRect(ClientOf(control).adjusted(2, 2, -2, -2));
    painter.setFont(font);
    int y = 2;
    for (const auto& [text, selected] : rows) {
        QRect rect(2, y, control.Width() - 4, metrics.height() + 2);
        if (selected)
            painter.fillRect(rect, ToQColor(clHighlight));
        painter.setPen(selected ? ToQColor(clHighlightText) : TextColor(control));
        painter.drawText(rect.adjusted(TextMargin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         text);
        y += rect.height();
        if (y > control.Height())
            break;
    }
    painter.restore();
}

void PaintListView(TListView& view, QPainter& painter, QWidget& widget) {
    std::vector<std::pair<QString, bool>> rows;
    for (int i = 0; i < view.Items()->Count(); ++i) {
        TListItem* item = view.Items()->Item(i);
        QString text = ToQString(item->Caption());
        // Sub-items follow the caption on the same row, separated by four spaces; there are no
        // columns.
        for (int sub = 0; sub < item->SubItems()->Count(); ++sub)
            text += "    " + ToQString(item->SubItems()->Strings(sub));
        rows.emplace_back(text, item->Selected());
    }
    PaintRows(view, painter, widget, rows);
}

void PaintTreeView(TTreeView& view, QPainter& painter, QWidget& widget) {
    std::vector<std::pair<QString, bool>> rows;
    // Each node is indented four spaces per level and marked "-" when expanded or "+" when
    // collapsed if it has children. Example: a collapsed level-2 node with children reads "
    // + Name". Only expanded nodes are descended into.
    std::function<void(TTreeNode*)> add = [&](TTreeNode* node) {
        rows.emplace_back(QString(node->Level() * 4, ' ') +
                              (node->HasChildren() ? (node->Expanded() ? "- " : "+ ") : "  ") +
                              ToQString(node->Text()),
                          node == view.Selected());
        if (node->Expanded())
            for (int i = 0; i < node->Count(); ++i)
                add(node->Item(i));
    };
    // Only nodes without a parent start the walk, so each node appears once, under its ancestors.
    for (int i = 0; i < view.Items()->Count(); ++i)
        if (TTreeNode* node = view.Items()->Item(i); !node->Parent())
            add(node);
    PaintRows(view, painter, widget, rows);
}

/// A string grid paints its cells and leaves the lines between them: they show the line
/// colour, the room past the last cell the grid's colour.
void PaintStringGridLines(const TStringGrid& grid, QPainter& painter) {
    if (grid.GridLineWidth() <= 0 || grid.ColCount() == 0 || grid.RowCount() == 0)
        return;
    TRect lastColumn = grid.CellRect(grid.ColCount() - 1, 0);
    TRect lastRow = grid.CellRect(0, grid.RowCount() - 1);
    int right = lastColumn.Right + grid.GridLineWidth();
    // A last row with no height gives no usable bottom edge, so the silver runs to the grid's full
    // height.
    int bottom = lastRow.Height() > 0 ? lastRow.Bottom + grid.GridLineWidth() : grid.Height();
    painter.fillRect(QRect(0, 0, std::min(right, grid.Width()), std::min(bottom, grid.Height())),
                     ToQColor(clSilver));
}

} // namespace

// A positive TabHeight wins; otherwise the font height plus 8 px. PaintPageControl and
// PageDisplayRect both use it, so tabs and page area meet at the same line.
int TabRowHeight(const TPageControl& pageControl) {
    if (pageControl.TabHeight() > 0)
        return pageControl.TabHeight();
    return QFontMetrics(ToQFont(*pageControl.Font())).height() + 8;
}

// The area left for the active sheet, two pixels in from the sides and bottom and two below the
// tab row. Example: a 300 x 200 control with a 23 px tab row gives QRect(2, 25, 296, 173). Sizes
// never go below zero.
QRect PageDisplayRect(const TPageControl& pageControl) {
    int top = TabRowHeight(pageControl);
    return QRect(2, top + 2, std::max(0, pageControl.Width() - 4),
                 std::max(0, pageControl.Height() - top - 4));
}

void PaintControl(TControl& control, QPainter& painter, QWidget& widget, bool focused,
                  TPaintedParts& parts) {
    // Order matters because later branches test base classes. TDataComboDlg is an edit and must
    // come before TCustomEdit, TButton before the TButtonControl branch that paints check
    // controls, and each specific control before the TCustomControl and TGraphicControl fallbacks.
    if (auto* form = dynamic_cast<TCustomForm*>(&control)) {
        PaintBackground(*form, painter);
        PaintThroughCanvas(*form, painter);
    } else if (auto* dialogCombo = dynamic_cast<TDataComboDlg*>(&control)) {
        PaintDialogCombo(*dialogCombo, painter, widget, focused, parts);
    } else if (auto* edit = dynamic_cast<TCustomEdit*>(&control)) {
        PaintEdit(*edit, painter, widget, focused);
    } else if (auto* combo = dynamic_cast<TCustomComboBox*>(&control)) {
        PaintComboBox(*combo, painter, widget, focused, parts);
    } else if (auto* list = dynamic_cast<TCustomListBox*>(&control)) {
        PaintListBox(*list, painter, widget, focused);
    } else if (auto* button = dynamic_cast<TButton*>(&control)) {
        PaintPushButton(*button, painter, widget, focused);
    } else if (dynamic_cast<TButtonControl*>(&control)) {
        PaintCheckControl(control, painter, widget, focused);
    } else if (dynamic_cast<TGroupBox*>(&control) || dynamic_cast<TRadioGroup*>(&control)) {
        PaintGroupBox(control, painter, widget);
    } else if (auto* pages = dynamic_cast<TPageControl*>(&control)) {
        PaintPageControl(*pages, painter, widget, parts);
    } else if (auto* bar = dynamic_cast<TStatusBar*>(&control)) {
        PaintStatusBar(*bar, painter);
    } else if (auto* progress = dynamic_cast<TProgressBar*>(&control)) {
        PaintProgressBar(*progress, painter, widget);
    } else if (auto* speedButton = dynamic_cast<TSpeedButton*>(&control)) {
        PaintSpeedButton(*speedButton, painter, widget);
    } else if (auto* toolButton = dynamic_cast<TToolButton*>(&control)) {
        PaintToolButton(*toolButton, painter, widget, parts);
    } else if (auto* listView = dynamic_cast<TListView*>(&control)) {
        PaintListView(*listView, painter, widget);
    } else if (auto* treeView = dynamic_cast<TTreeView*>(&control)) {
        PaintTreeView(*treeView, painter, widget);
    } else if (dynamic_cast<TCustomControl*>(&control)) {
        // A window's background is erased in its colour before it paints (grids leave the
        // room past their last cell to it); graphic controls have no background of their own.
        PaintBackground(control, painter);
        // The silver is laid before the grid's own painting so its cells cover it and only the
        // lines between them show it.
        if (auto* grid = dynamic_cast<TStringGrid*>(&control))
            PaintStringGridLines(*grid, painter);
        PaintThroughCanvas(control, painter);
    } else if (dynamic_cast<TGraphicControl*>(&control)) {
        PaintThroughCanvas(control, painter);
    } else {
        // Tab sheets, tool bars, scroll boxes and other plain containers.
        PaintBackground(control, painter);
    }
}
