// Reading the manager's lines whole and cutting them into words.
#include "protocol/command_line.h"

#include <cstring>

namespace {

bool isSeparator(char c) { return c == ' ' || c == ','; }

// Copies the token that starts at index begin: its first character always
// belongs to it, then up to the next separator or the end.
void copyToken(const char* line, int length, int begin, char* out) {
    int n = 0;
    if (begin < length) {
        out[n++] = line[begin];
        for (int i = begin + 1; i < length && !isSeparator(line[i]); ++i) out[n++] = line[i];
    }
    out[n] = '\0';
}

}  // namespace

bool isWordAnyCase(const char* word, const char* upper) {
    for (; *word && *upper; ++word, ++upper) {
        const char c = *word >= 'a' && *word <= 'z' ? static_cast<char>(*word - 'a' + 'A') : *word;
        if (c != *upper) return false;
    }
    return *word == *upper;
}

bool endsBlock(const char* line, bool yixin_block) {
    return yixin_block ? isWordAnyCase(line, "DONE") : std::strcmp(line, "DONE") == 0;
}

bool readLine(FILE* in, char* buffer, bool& too_long) {
    // Character by character: a NUL inside the line must not hide its LF.
    int n = 0;
    size_t beyond = 0;  // characters past LINE_CHARS
    int last_beyond = 0;
    int c = std::getc(in);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::getc(in)) {
        if (n < LINE_CHARS) {
            buffer[n++] = static_cast<char>(c);
        } else {
            ++beyond;
            last_beyond = c;
        }
    }
    buffer[n] = '\0';
    // A CR LF line end whose CR falls just past the buffer is a line that fits.
    too_long = beyond > 1 || (beyond == 1 && last_beyond != '\r');
    if (beyond == 0 && n > 0 && buffer[n - 1] == '\r') buffer[--n] = '\0';
    return true;
}

void splitCommandLine(const char* line, CommandLine& out) {
    const int length = static_cast<int>(std::strlen(line));
    copyToken(line, length, 0, out.word);
    int separators = 0;
    int begin[3] = {length, length, length};  // where argument k begins
    for (int i = 0; i < length && separators < 2; ++i)
        if (isSeparator(line[i])) begin[++separators] = i + 1;
    copyToken(line, length, begin[1], out.arg1);
    copyToken(line, length, begin[2], out.arg2);
}
