// A line of the manager's input: reading it whole from the stream and
// cutting it into its words. The reader thread and the command loop both
// read lines so; nothing here keeps any state.
#pragma once

#include <cstdio>

// Line buffers: a line keeps at most LINE_CHARS characters. A longer line is
// still one line: the rest is read and dropped, and the line is answered
// once, as too long, never carried out.
constexpr int LINE_BUFFER = 64;
constexpr int LINE_CHARS = LINE_BUFFER - 1;

// A command line cut into its word and first two arguments. Separators are
// the space and the comma, each counting on its own; the first character of
// the word and of each argument always belongs to it.
struct CommandLine {
    char word[LINE_BUFFER];
    char arg1[LINE_BUFFER];
    char arg2[LINE_BUFFER];
};
void splitCommandLine(const char* line, CommandLine& out);

// Reads one whole line and strips its LF and a trailing CR; keeps its first
// LINE_CHARS characters and sets too_long when more came (a CR right before
// the LF does not count). False at the end of input.
bool readLine(FILE* in, char* buffer, bool& too_long);

// word equals upper in any case. The words of GUI extensions are matched so:
// one GUI writes them in lower case, other tools in upper case.
bool isWordAnyCase(const char* word, const char* upper);

// The line that ends a BOARD block (DONE) or a YXBOARD block (done, in any case).
bool endsBlock(const char* line, bool yixin_block);
