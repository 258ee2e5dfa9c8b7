// Low-level reads of bill text: attribute values, numbers and one item's block.
#pragma once

#include <istream>
#include <string>

#include "bridge/bill/BillNumber.h"

// The text before the terminator (every caller passes "^k"); the terminator is consumed.
// FmException -1003 when the text ends first.
std::string readUntil(std::istream& in, const std::string& terminator);

// The next number: digits, any '-' and the first '.' or ',' (written as the stream locale's decimal
// point); a number may start with its decimal point (".5" reads as 0.5). The character that ends the
// number is consumed. FmException -1003 when the text ends before a number.
BillNumber readNumber(std::istream& in);

// One item's text: up to the end of the first line that holds ESC and a digit (its LF consumed, not
// returned), or to the end of the text. The first '-' after "^Q" before a digit or '^' is left out.
std::string readItemBlock(std::istream& in);
