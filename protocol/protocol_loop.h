// The Gomocup brain protocol: one command per input line, replies on the
// output stream, one flush per command.
#pragma once

#include <cstdint>
#include <cstdio>

#include "position/position.h"

// Runs the command loop until END or the end of input; returns the exit code
// (0 in both cases).
int runProtocolLoop(FILE* in, FILE* out);

// The position of the game being played (empty, size 0, before the first START).
Position& gamePosition();

// A coordinate, size or colour: exactly one or two characters, else -1.
int smallNumber(const char* text);
// An INFO value: the first eight characters at most, as a signed 32-bit sum.
int32_t infoValue(const char* text);
// A count for the limits (nodes, depth, threads): every digit counts, and a
// value beyond what 64 bits hold saturates; anything but digits reads 0.
uint64_t countValue(const char* text);
