// Reads the text of a rich-text file (the shop header, the help text) as Windows-1250 lines; a file
// that is not rich text is its own text. Writes such lines back as rich text.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True when the bytes begin with "{\rtf".
bool isRichText(std::string_view bytes);

// The text and line breaks ("\r\n") of rich text: control words give nothing but \par and \line
// (a break), \tab and the escapes \'xx (a Windows-1250 byte), \uN (a character, its fallback skipped),
// \\, \{ and \}; groups that hold no text (font and colour tables, \* destinations, pictures ...)
// are skipped. Bytes that are not rich text come back unchanged.
std::string richTextToPlain(std::string_view bytes);

// Rich text of Windows-1250 lines ("\r\n" or "\n" apart), code page 1250 declared, one paragraph per
// line; richTextToPlain gives the same text back.
std::string plainToRichText(std::string_view text);

// The lines written whole as a rich-text file; false when the file could not be written (the old one
// stays).
bool writeRichTextFile(const std::string& path, std::string_view text);

}  // namespace platform
