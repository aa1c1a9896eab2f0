// The table printer: the format is split into literal text and fields once, the arguments
// are taken once, and the format is printed in passes until every wrapping column has
// shown all of its text.
#include "views/orva_table_printer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t ORVA_MAX_FIELDS = 32;
constexpr size_t ORVA_MAX_BREAKS = 31;
constexpr size_t ORVA_FIELD_SIZE = 1024;
constexpr size_t ORVA_DIRECTIVE_SIZE = 32;

struct ORVA_TABLE_FIELD {
    const char* LiteralStart;  // literal text before the field
    size_t LiteralLength;
    char Directive[ORVA_DIRECTIVE_SIZE];  // the plain printf conversion
    char Conversion;
    bool Hidden;
    uint32_t WrapWidth;  // 0: not a wrapping column
    char Breaks[ORVA_MAX_BREAKS + 1];
    int32_t Number;
    const char* Text;
    size_t SegmentStart;  // where the current segment of a wrapping column starts
};

// The start of the segment after the one starting at `start`.
size_t _OrvaNextSegment(const ORVA_TABLE_FIELD& f, size_t start) {
    const size_t length = strlen(f.Text);
    size_t position = start + f.WrapWidth;
    if (position >= length) {
        return length;
    }
    for (const char* b = f.Breaks; *b != '\0'; b++) {
        if (f.Text[position] == *b) {
            while (position < length && f.Text[position] == *b) {
                position++;
            }
            continue;
        }
        for (size_t back = 1; back < f.WrapWidth && back <= position; back++) {
            if (f.Text[position - back] == *b) {
                position = position - back + 1;
                break;
            }
        }
    }
    return position;
}

// One conversion from `format` (just after its '%'); the position after it, or NULL.
const char* _OrvaParseField(const char* format, ORVA_TABLE_FIELD* f) {
    const char* p = format;
    size_t used = 0;
    f->Directive[used++] = '%';
    while (*p != '\0') {
        if (*p == '!') {
            f->Hidden = true;
            p++;
        } else if (*p == '#' && p[1] >= '0' && p[1] <= '9') {
            char* end = nullptr;
            f->WrapWidth = (uint32_t)strtoul(p + 1, &end, 10);
            p = end;
            if (*p == '@') {
                const char* close = strchr(p + 1, '@');
                if (close == nullptr) {
                    return nullptr;
                }
                size_t n = (size_t)(close - (p + 1));
                n = n > ORVA_MAX_BREAKS ? ORVA_MAX_BREAKS : n;
                memcpy(f->Breaks, p + 1, n);
                f->Breaks[n] = '\0';
                p = close + 1;
            }
        } else if (strchr("-+ 0#'", *p) != nullptr) {
            if (used + 1 < ORVA_DIRECTIVE_SIZE)
                f->Directive[used++] = *p;
            p++;
        } else {
            break;
        }
    }
    while (*p != '\0' && (strchr("0123456789.", *p) != nullptr || strchr("hlLqjzt", *p) != nullptr)) {
        if (strchr("hlLqjzt", *p) == nullptr && used + 1 < ORVA_DIRECTIVE_SIZE) {
            f->Directive[used++] = *p;  // length modifiers are dropped: integers are 32-bit
        }
        p++;
    }
    if (*p == '\0' || strchr("diouxXsc", *p) == nullptr || used + 2 > ORVA_DIRECTIVE_SIZE) {
        return nullptr;
    }
    f->Conversion = *p;
    f->Directive[used++] = *p;
    f->Directive[used] = '\0';
    return p + 1;
}

void _OrvaFormatField(const ORVA_TABLE_FIELD& f, char* out) {
    if (f.Conversion == 's') {
        snprintf(out, ORVA_FIELD_SIZE, f.Directive, f.Text != nullptr ? f.Text : "");
    } else if (f.Conversion == 'c') {
        snprintf(out, ORVA_FIELD_SIZE, f.Directive, (int)f.Number);
    } else if (strchr("di", f.Conversion) != nullptr) {
        snprintf(out, ORVA_FIELD_SIZE, f.Directive, (int)f.Number);
    } else {
        snprintf(out, ORVA_FIELD_SIZE, f.Directive, (unsigned)f.Number);
    }
}

void _OrvaPrintLiteral(FILE* stream, const char* text, size_t length, bool blank) {
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '%' && i + 1 < length && text[i + 1] == '%') {
            i++;  // "%%" stands for one '%'
        }
        fputc(blank && text[i] != '\n' ? ' ' : text[i], stream);
    }
}

}  // namespace

void OrvaPrintTableV(FILE* stream, const char* format, va_list args) {
    if (stream == nullptr || format == nullptr) {
        return;
    }
    ORVA_TABLE_FIELD fields[ORVA_MAX_FIELDS] = {};
    size_t count = 0;
    const char* p = format;
    const char* literal = format;
    const char* tail = format;
    while (*p != '\0' && count < ORVA_MAX_FIELDS) {
        if (*p != '%') {
            p++;
            continue;
        }
        if (p[1] == '%') {
            p += 2;  // kept in the literal; printed as one '%' below
            continue;
        }
        ORVA_TABLE_FIELD& f = fields[count];
        const char* after = _OrvaParseField(p + 1, &f);
        if (after == nullptr) {
            break;  // an unknown conversion ends the table's format
        }
        f.LiteralStart = literal;
        f.LiteralLength = (size_t)(p - literal);
        if (f.Conversion == 's') {
            f.Text = va_arg(args, const char*);
            if (f.Text == nullptr)
                f.Text = "";
        } else {
            f.Number = va_arg(args, int32_t);
        }
        count++;
        p = after;
        literal = after;
    }
    tail = literal;
    const size_t tailLength = strlen(tail);

    char text[ORVA_FIELD_SIZE];
    for (uint32_t pass = 0;; pass++) {
        bool more = false;
        for (size_t i = 0; i < count; i++) {
            ORVA_TABLE_FIELD& f = fields[i];
            _OrvaPrintLiteral(stream, f.LiteralStart, f.LiteralLength, pass != 0);
            if (f.Hidden) {
                continue;
            }
            if (f.WrapWidth != 0 && f.Conversion == 's') {
                const size_t next = _OrvaNextSegment(f, f.SegmentStart);
                size_t shown = next - f.SegmentStart;
                shown = shown > f.WrapWidth ? f.WrapWidth : shown;
                fprintf(stream, "%-*.*s", (int)f.WrapWidth, (int)shown, f.Text + f.SegmentStart);
                f.SegmentStart = next;
                more = more || f.Text[next] != '\0';
                continue;
            }
            _OrvaFormatField(f, text);
            if (pass == 0) {
                fputs(text, stream);
            } else if (f.Conversion != 'c') {
                fprintf(stream, "%*s", (int)strlen(text), "");
            }
        }
        _OrvaPrintLiteral(stream, tail, tailLength, pass != 0);
        if (!more) {
            break;
        }
    }
}

void OrvaPrintTable(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    OrvaPrintTableV(stream, format, args);
    va_end(args);
}

void OrvaPrintTableToStdout(const char* format, ...) {
    va_list args;
    va_start(args, format);
    OrvaPrintTableV(stdout, format, args);
    va_end(args);
}
