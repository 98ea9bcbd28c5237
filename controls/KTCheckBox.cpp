/*
 * Lays out and paints the caption of a check box. The caption's position is taken from tables
 * keyed by font size in points. CaptionRect gives a right-justified caption the client area less a
 * left offset. It places a left-aligned caption by the control's size, the caption's character
 * count and a per-size shift. PaintTo calls CaptionRect, fills a margin around the caption with
 * the control colour, and then draws the text in it.
 */
#include "controls/KTCheckBox.h"

#include "controls/BtChkBox.h"
#include "platform/controls/Keys.h"

namespace {

/// The right edge R (from the client's right) and top T of a left-aligned caption.
struct TLeftCaption {
    int RightShift; ///< subtracted from right - W
    int TopShift;   ///< added to top + d
};

// Each band of sizes gets its own pair. For example, 12 points gives {-14, 0}, which moves the
// right edge 14 pixels further right. Any size not listed, including 0, negatives and sizes over
// 80, gets {25, -23}.
TLeftCaption LeftCaptionShift(int points) {
    if (points >= 9 && points <= 11)
        return {0, 2};
    if (points >= 13 && points <= 15)
        return {0, 2};
    if (points == 12)
        return {-14, 0};
    if (points >= 16 && points <= 17)
        return {10, 1};
    if (points >= 18 && points <= 23)
        return {0, 0};
    if (points >= 24 && points <= 29)
        return {4, -2};
    if (points >= 30 && points <= 35)
        return {6, -4};
    if (points >= 36 && points <= 41)
        return {8, -6};
    if (points >= 42 && points <= 43)
        return {10, -8};
    if (points >= 44 && points <= 60)
        return {12, -10};
    if (points >= 61 && points <= 80)
        return {20, -18};
    return {25, -23};
}

} // namespace

// The result is the left offset in pixels of a right-justified caption. For example, 10 points
// gives 19. Sizes outside 1 to 80, including 0 or negatives, get 44.
int CaptionOffsetForFontSize(int points) {
    if (points >= 1 && points <= 8)
        return 17;
    if (points >= 9 && points <= 15)
        return 19;
    if (points >= 16 && points <= 17)
        return 20;
    if (points >= 18 && points <= 23)
        return 21;
    if (points >= 24 && points <= 29)
        return 23;
    if (points >= 30 && points <= 35)
        return 25;
    if (points >= 36 && points <= 41)
        return 27;
    if (points >= 42 && points <= 43)
        return 29;
    if (points >= 44 && points <= 60)
        return 31;
    if (points >= 61 && points <= 80)
        return 39;
    return 44;
}

const TClassInfo& TKTCheckBox::StaticClass() {
    return DescribeClass<TKTCheckBox>([](TClassBuilder<TKTCheckBox>&) {});
}
REGISTER_CLASS(TKTCheckBox)

TRect TKTCheckBox::CaptionRect() const {
    TRect client = ClientRect();
    int points = Font()->Size();
    if (Alignment() == taRightJustify) {
        client.Left += CaptionOffsetForFontSize(points);
        return client;
    }
    // Sizes from 1 to 8 use a fixed rectangle, 49 pixels above the top and 49 pixels in from the
    // right.
    if (points >= 1 && points <= 8)
        return Rect(client.Left, client.Top - 49, client.Right - 49, client.Bottom);
    // w is the control width less 6 pixels for each character of the caption. Utf8ToChars counts
    // characters, not bytes. For example, Width 100 and "Save" give w = 76. Height 21 gives d = 2.
    int w = Width() - 6 * static_cast<int>(Utf8ToChars(StripAccelerator(Caption())).size());
    int d = (Height() - 17) / 2;
    TLeftCaption shift = LeftCaptionShift(points);
    return Rect(client.Left, client.Top + d + shift.TopShift, client.Right - w - shift.RightShift,
                client.Bottom);
}

void TKTCheckBox::PaintTo(TCanvas& canvas) {
    canvas_.PaintWith(canvas, [&] {
        TRect caption = CaptionRect();
        bool right = Alignment() == taRightJustify;
        // The cover reaches 4 pixels past the caption on each side. For a left-aligned caption it
        // starts 4 pixels left of the client area.
        int coverLeft = right ? caption.Left - 4 : ClientRect().Left - 4;
        canvas.Pen()->SetColor(Color());
        canvas.Brush()->SetColor(Color());
        canvas.Brush()->SetStyle(bsSolid);
        canvas.Rectangle(Rect(coverLeft, caption.Top - 4, caption.Right + 4, caption.Bottom + 4));
        canvas.Font()->Assign(Font());
        canvas.Brush()->SetStyle(bsClear);
        std::string text = StripAccelerator(Caption());
        if (right) {
            // A 9-point right-justified caption is drawn at y = 2 instead of caption.Top.
            int top = Font()->Size() == 9 ? 2 : caption.Top;
            canvas.TextRect(caption, caption.Left, top, text);
        } else {
            // Left-aligned text is placed so that it ends at the caption's right edge.
            int x = caption.Right - canvas.TextWidth(text);
            canvas.TextRect(caption, x, caption.Top, text);
        }
        canvas.Brush()->SetStyle(bsSolid);
    });
}
