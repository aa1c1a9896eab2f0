// The tool's table printer: printf-style formats with two extensions right after the '%':
//   '!'              a hidden field: its argument is consumed and nothing is printed;
//   '#W[@breaks@]'   a wrapping column of width W: its text is shown in segments of at
//                    most W characters, one per output line, preferring to break after
//                    one of the listed characters; the format is printed again for every
//                    further segment, with everything else blanked out.
// Conversions d, i, o, u, x, X (32-bit), s and c; a field is limited to 1,023 characters.
#pragma once

#include <cstdarg>
#include <cstdio>

void OrvaPrintTable(FILE* stream, const char* format, ...);
void OrvaPrintTableV(FILE* stream, const char* format, va_list args);
void OrvaPrintTableToStdout(const char* format, ...);
