#pragma once
// Conversions between UTF-8 (how every text is kept in memory) and the narrow Windows code
// pages that files, the database and older partners still use. The work is done by glibc's
// iconv; the code page numbers are the Windows ones.
//
// glibc's CP936 is its GBK table and, like the Windows code page, maps the single byte 0x80 to
// the euro sign in both directions. CP950 is Big5 with the Windows additions (the euro sign is
// A3 E1). Characters outside the repertoire of a code page become '?'; byte sequences that
// are not valid in a code page decode to U+FFFD. None of these functions throws for bad text.
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr int CP_ACP = 0; ///< Stands for SystemCodePage().
inline constexpr int CP_UTF8 = 65001;

/// Characters of a UTF-8 text: its bytes that start a character ("计划A" has 3).
int Utf8CharCount(std::string_view text);

/// True when the code page number is one iconv can convert (CP_ACP counts as supported).
bool IsCodePageSupported(int codePage);

/// The UTF-8 text encoded in the code page; one '?' for each character the code page lacks
/// and for each byte of an invalid UTF-8 sequence. Raises EConvertError for an unknown code page.
std::string EncodeToCodePage(const std::string& utf8, int codePage);

/// The bytes in the code page decoded to UTF-8; invalid or incomplete sequences become U+FFFD.
/// Raises EConvertError for an unknown code page.
std::string DecodeFromCodePage(const std::string& bytes, int codePage);

/// The text as it survives a round trip through the code page, UTF-8 in and out: this is how
/// a UTF-8 program shows what a narrow code page would keep of a text.
std::string ToCodePageRepertoire(const std::string& utf8, int codePage);

/// The length in bytes of the text once encoded in the code page.
std::size_t CodePageByteLength(const std::string& utf8, int codePage);

/// The longest prefix of the text whose encoding in the code page fits in maxBytes; never
/// cuts inside a character.
std::string TruncateToCodePageBytes(const std::string& utf8, std::size_t maxBytes, int codePage);

/// The system's narrow code page: the number in the environment variable CLN_SYSTEM_CODEPAGE
/// when it names a supported code page, else derived from the character set of the locale
/// (GBK/GB2312/GB18030 -> 936, Big5 -> 950, Shift_JIS -> 932, EUC-KR -> 949, anything else,
/// UTF-8 included, -> 1252).
int SystemCodePage();

/// The code page SystemCodePage() uses for a locale character set name such as "GBK" or
/// "UTF-8" (case, '-' and '_' ignored).
int CodePageFromCharset(const std::string& charset);

/// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
/// U+10FFFF).
bool IsValidUtf8(const std::string& text);
