// Texts shared by the output forms.
#pragma once

#include <stdint.h>

#include <string>

#include "host/output/ResultModel.h"

class COutputSink;
class CTextDecoder;

// The code page of the result's record texts: the collecting system's ANSI code page when the
// result says it, else this system's.
unsigned RecordCodePage(const CollectedResult& result);
// "0x0000ABCD".
std::string Hex32Text(uint32_t value);
// UTF-8 text with its control characters written as escapes (\n, \r, \t, \x01), so that a text
// holding a line break cannot break a line of the text forms.
std::string PrintableText(const std::string& utf8);
// text in the decoder's code page as its UTF-8 form (as ToUtf8 converts it) made printable so.
void PutPrintableText(COutputSink& out, const char* text, size_t length, CTextDecoder& decoder);
// The file name of a library's path (UTF-8): what follows its last "\" or "/". The forms name a
// library by it, so that machines with other install folders name it alike.
std::string LibraryFileName(const std::string& utf8Path);
// A duration for people: "0.42 s".
std::string SecondsText(int64_t microseconds);
// "1 record", "2 records": count with the noun, plural for every count but one.
std::string CountText(uint64_t count, const char* singular, const char* plural);
