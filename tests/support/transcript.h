// Manager transcripts: the lines a manager sends and the answers they must
// get, played through the engine binary.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct TranscriptStep {
    std::string in;  // lines joined by '\n', without the last line end
    std::vector<std::string> out;
};

struct Transcript {
    const char* name;
    std::vector<TranscriptStep> steps;
};

// A transcript is named by its name in test output.
void PrintTo(const Transcript& t, std::ostream* os);

// What a transcript's answers are held against: step is told of each step
// once its lines are sent, and line gives what is wrong with an answer
// (empty when it meets what was expected).
struct TranscriptJudge {
    std::function<void(const TranscriptStep& step)> step;
    std::function<std::string(const std::string& expected, const std::string& actual)> line;
};

// Plays t in a new engine process, every line ended by line_end: each step's
// expected answers are read and judged in turn, the first fault ends the
// run, and the engine must then exit with 0 having written nothing more and
// nothing on stderr.
void runTranscript(const Transcript& t, const std::string& line_end, const TranscriptJudge& judge);
