#pragma once
// The character tables between GB (code page 936 with its GBK extension) and Big5 (code page
// 950), read from the text file "Language" in the client root. The tables map a Simplified
// character to its Traditional form and back; the system's code-page conversion serves every
// character the tables leave unmapped.
//
// GBToBig5 and Big5ToGB work on code-page bytes; GBToBig5Utf8 and Big5ToGBUtf8 do the same
// conversion on UTF-8 texts, the form every text has in memory.
//
// The "Language" file: blank lines and lines starting with '[' are skipped; every other line
// is key=value, value one character and four hexadecimal digits ("BIG5A440=$D2BB"). The lines
// starting "BIG5" come first and form the Big5 table (the GB code of the Big5 character with
// that index), the lines starting "GB" follow and form the GB table (the Big5 code of the GB
// character with that index). Code 0 means the character is not mapped.
#include <cstdint>
#include <string>
#include <string_view>

/// Index of a GB character in the GB table: the GB2312 area first, then the GBK extension
/// areas; -1 for any other pair.
int GBIndex(unsigned char b1, unsigned char b2);
/// Index of a Big5 character in the Big5 table; -1 when the second byte is no Big5 trail
/// byte, negative for lead bytes below 0xA1.
int Big5Index(unsigned char b1, unsigned char b2);

/// True when the text starts with a GB double-byte character (lead >= 0x81, trail not 0x7F).
bool IsGBPair(std::string_view bytes);
/// True when the text starts with a Big5 double-byte character (lead >= 0x80, trail in
/// 0x40-0x7E or 0xA1-0xFE).
bool IsBig5Pair(std::string_view bytes);

/// The two bytes of a double-byte code, high byte first.
std::string CodeToDBCS(std::uint16_t code);
/// Reads characters 2 to 5 of a table value ("$A4A1") as a 16-bit code. Raises EConvertError
/// when they are not four hexadecimal digits.
std::uint16_t HexToCode(const std::string& value);

/// The character in the code page: one or two bytes, "?" when the code page lacks it.
std::string CharToCodePage(int codePage, char32_t wideChar);
/// The first character of the code-page bytes; U+FFFD for a broken one, 0 for an empty text.
char32_t CodePageToChar(int codePage, const std::string& bytes);

/// Finds "Language" in the client root, else beside the running program, and loads it. When
/// neither exists it shows "Can't find file Language !!" and leaves the tables empty, so the
/// next conversion tries again. A bad value raises EConvertError and loads nothing.
void LoadLanguageTables();
/// Loads the tables from the given file. Raises EInOutError when it cannot be read and
/// EConvertError for a bad value; the tables loaded before are then kept.
void LoadLanguageTablesFrom(const std::string& fileName);
/// Forgets the tables so that the next conversion reads the file again.
void UnloadLanguageTables();

/// GB bytes to Big5 bytes; loads the tables first when they are empty.
std::string GBToBig5(const std::string& gbText);
/// Big5 bytes to GB bytes; loads the tables first when they are empty.
std::string Big5ToGB(const std::string& big5Text);

/// Simplified to Traditional on UTF-8 text: every character of the GB repertoire converted as
/// GBToBig5 converts it. Characters that the conversion cannot carry (outside the GB
/// repertoire, or neither mapped nor in Big5) are kept as they are.
std::string GBToBig5Utf8(const std::string& text);
/// Traditional to Simplified on UTF-8 text, the mirror of GBToBig5Utf8.
std::string Big5ToGBUtf8(const std::string& text);
