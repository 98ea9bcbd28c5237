// The renderer's translations: font names to installed CJK families, Qt keys to virtual keys,
// and the platform's colours.
#include "QtRenderFixture.h"

#include "render/qt/QtFonts.h"
#include "render/qt/QtKeys.h"

#include <gtest/gtest.h>

/// Fonts need the Qt application the renderer's bench makes.
class QtFontsTest : public QtRenderTest {};

// The family depends on both name and charset. GB2312 gives a simplified (SC) family and BIG5 a
// traditional (TC) one. 宋体 and 新细明体 map to serif, 黑体 and 微软雅黑 to sans, and Courier New to mono. MS
// Sans Serif with the default charset maps to sans SC.
TEST_F(QtFontsTest, ChineseFontNamesMapToTheInstalledCjkFamilies) {
    struct TCase {
        std::string Name;
        int Charset;
        const char* Family;
    };
    for (const TCase& c :
         std::vector<TCase>{{"宋体", GB2312_CHARSET, "Noto Serif CJK SC"},
                            {"新细明体", CHINESEBIG5_CHARSET, "Noto Serif CJK TC"},
                            {"黑体", GB2312_CHARSET, "Noto Sans CJK SC"},
                            {"微软雅黑", CHINESEBIG5_CHARSET, "Noto Sans CJK TC"},
                            {"MS Sans Serif", DEFAULT_CHARSET, "Noto Sans CJK SC"},
                            {"Courier New", GB2312_CHARSET, "Noto Sans Mono CJK SC"}}) {
        EXPECT_EQ(MappedFontFamily(c.Name, c.Charset).toStdString(), c.Family) << c.Name;
    }
}

// Height -12 is a character height and becomes pixel size 12. A positive 20 is a cell height and
// gives the smaller size of 16.
TEST_F(QtFontsTest, FontSizeAndStyleCarryOver) {
    TFont font;
    font.SetName("宋体");
    font.SetHeight(-12);
    font.SetStyle({fsBold, fsUnderline});
    QFont qfont = ToQFont(font);
    EXPECT_EQ(qfont.pixelSize(), 12);
    EXPECT_TRUE(qfont.bold());
    EXPECT_TRUE(qfont.underline());
    EXPECT_FALSE(qfont.italic());
    font.SetHeight(20);
    EXPECT_EQ(ToQFont(font).pixelSize(), 16) << "a cell height holds a smaller character";
}

TEST_F(QtFontsTest, ColoursResolveSystemColoursAndNone) {
    EXPECT_EQ(ToQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(RGB(1, 2, 3)), QColor(1, 2, 3));
    // clBtnFace is a system colour, so it is resolved through ColorToRGB before the comparison.
    TColor face = ColorToRGB(clBtnFace);
    EXPECT_EQ(ToQColor(clBtnFace), QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
    // clNone becomes a fully transparent colour.
    EXPECT_EQ(ToQColor(clNone).alpha(), 0);
}

TEST(QtKeysTest, QtKeysBecomeVirtualKeys) {
    struct TCase {
        int QtKey;
        Qt::KeyboardModifiers Modifiers;
        Word Key;
    };
    // Keypad keys take numpad codes: keypad 7 is VK_NUMPAD0 + 7 and keypad plus is VK_ADD. Plain
    // plus and a shifted "!" have no virtual key and give 0. Backtab becomes VK_TAB, with Shift
    // carried in the modifiers.
    for (const TCase& c : std::vector<TCase>{{Qt::Key_A, {}, 'A'},
                                             {Qt::Key_Z, Qt::ShiftModifier, 'Z'},
                                             {Qt::Key_7, {}, '7'},
                                             {Qt::Key_7, Qt::KeypadModifier, VK_NUMPAD0 + 7},
                                             {Qt::Key_F2, {}, VK_F2},
                                             {Qt::Key_F11, {}, VK_F11},
                                             {Qt::Key_Return, {}, VK_RETURN},
                                             {Qt::Key_Enter, Qt::KeypadModifier, VK_RETURN},
                                             {Qt::Key_Backtab, Qt::ShiftModifier, VK_TAB},
                                             {Qt::Key_PageDown, {}, VK_NEXT},
                                             {Qt::Key_Delete, {}, VK_DELETE},
                                             {Qt::Key_Plus, Qt::KeypadModifier, VK_ADD},
                                             {Qt::Key_Plus, {}, 0},
                                             {Qt::Key_Exclam, Qt::ShiftModifier, 0}}) {
        // std::hex prints the failing Qt key in hexadecimal.
        EXPECT_EQ(VirtualKeyOf(c.QtKey, c.Modifiers), c.Key) << std::hex << c.QtKey;
    }
    EXPECT_EQ(ShiftStateOf(Qt::ShiftModifier | Qt::ControlModifier),
              (TShiftState{ssShift, ssCtrl}));
}
