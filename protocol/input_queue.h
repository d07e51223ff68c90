// The manager's input, read on a thread of its own so that a stop request
// is seen while the engine thinks.
//
// The reader thread reads stdin line by line (whole lines, see readLine),
// stamps every line with clockMs() as it arrives and queues it; the command
// loop takes the lines in order. Two kinds of line act at once instead of
// waiting their turn: YXSTOP or STOP (any case) while a decision runs ends it
// as on a time-out, and END while a decision runs ends it too and tells the
// loop not to answer. A line too long for the buffer is none of them. The
// reader stops reading after END and at the end of input. While the engine ponders,
// any line, and the end of input, stops the search, to be handled at once.
//
// Shared between the two threads: the queue and its flags (under one mutex)
// and the search's stop_requested flag. Nothing else.
#pragma once

#include <cstdint>
#include <cstdio>

#include "protocol/command_line.h"

struct InputLine {
    char text[LINE_BUFFER];
    int64_t arrived_ms;  // clockMs() when the reader read it
    bool too_long;       // text holds only the line's first LINE_CHARS characters
};

// Starts reading in on the reader thread, with an empty queue.
void startInput(FILE* in);
// Waits for the next line; false once the input has ended and every line
// read has been taken.
bool nextLine(InputLine& line);
// Waits until the reader is done with the stream (it stops reading by itself
// after END and at the end of input, so this returns once those have been
// read); the stream may be closed then, and the next startInput may follow.
void finishInput();

// Brackets a move decision. beginThinking clears the stop request, or sets
// it when a stop line already waits in the queue (the manager sent it after
// the request); endThinking clears it again and tells whether END arrived
// meanwhile, in which case the move must not be written.
void beginThinking();
bool endThinking();

// Brackets the search on the opponent's time after a move. beginPondering
// is false, and nothing starts, when a line already waits; otherwise every
// line that arrives raises the stop request (and is queued as usual) until
// endPondering, which clears it again.
bool beginPondering();
void endPondering();

// True for a line the reader treats as a stop request.
bool isStopCommand(const char* word);
