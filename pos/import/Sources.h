// The price-list import's sources: a file's format told by its content (its extension only where the
// content leaves it open) and its first table read into rows of text cells.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pos/import/Sheet.h"

namespace pos::import {

// Files larger than this are no price list.
inline constexpr std::size_t kLargestSource = 64u << 20;

// The format of a file with these bytes and this name; nothing when it is none the import reads (the
// reason then in `why`).
std::optional<Format> detect(std::string_view bytes, std::string_view file_name, std::string* why = nullptr);

// The file's first table; throws Refusal with the reason when the file cannot be read, is of no
// format the import reads, or holds no table.
Sheet read_source(const std::string& path);

// The readers, by format. Those given bytes take the whole file.
Sheet read_text(std::string_view bytes);
Sheet read_paradox(std::string_view bytes);
Sheet read_dbase(const std::string& path);
Sheet read_excel(const std::string& path);
Sheet read_excel_xml(std::string_view bytes);
Sheet read_word(std::string_view bytes);
Sheet read_html(std::string_view bytes);
Sheet read_xml(std::string_view bytes);

// Fields of a text record: split at ';' with the blanks around each trimmed (no text qualifier).
std::vector<std::string> split_record(std::string_view line);
// Bytes in the character set named (an IANA or iconv name, "windows-1250") as UTF-8; '?' for bytes the
// set lacks. Throws Refusal for a set iconv does not know.
std::string utf8_from(std::string_view bytes, const std::string& charset);
// The text without blanks (spaces, tabs, no-break spaces of Windows-1250) on either side.
std::string trimmed(std::string_view text);

}  // namespace pos::import
