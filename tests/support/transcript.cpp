// The transcript runner of tests/support/transcript.h.
#include "tests/support/transcript.h"

#include <gtest/gtest.h>

#include "tests/support/engine_process.h"

void PrintTo(const Transcript& t, std::ostream* os) { *os << t.name; }

namespace {

// A step's input on one line, for messages.
std::string shownInput(const std::string& input) {
    std::string text;
    // A block "SWAP2BOARD\nDONE" is shown as "SWAP2BOARD / DONE".
    for (char c : input) text += c == '\n' ? std::string(" / ") : std::string(1, c);
    return text;
}

}  // namespace

void runTranscript(const Transcript& t, const std::string& line_end, const TranscriptJudge& judge) {
    EngineProcess engine;
    ASSERT_TRUE(startEngine(engine));
    bool failed = false;
    for (const TranscriptStep& step : t.steps) {
        std::string input;
        // The step's text lacks its last line end, so one is added before each '\n' is replaced:
        // "a\nb" with CR LF goes out as "a\r\nb\r\n".
        for (char c : step.in + "\n") input += c == '\n' ? line_end : std::string(1, c);
        sendText(engine, input);  // fails harmlessly once END has ended the process
        // Told before any answer is read, so that line can judge by this step's input; step may be
        // left empty, line may not once an answer is expected.
        if (judge.step) judge.step(step);
        // A step expecting nothing reads nothing, so a stray answer to it surfaces at a later step
        // or in the final check.
        for (const std::string& expected : step.out) {
            std::string actual;
            if (!readLine(engine, actual)) {
                ADD_FAILURE() << "output ends before the answer to \"" << shownInput(step.in) << "\" (expected \""
                              << expected << "\")";
                failed = true;
                break;
            }
            const std::string fault = judge.line(expected, actual);
            if (!fault.empty()) {
                ADD_FAILURE() << "answer to \"" << shownInput(step.in) << "\": \"" << actual << "\" " << fault;
                failed = true;
                break;
            }
        }
        if (failed) break;
    }
    EXPECT_EQ(closeAndWait(engine), 0);
    const std::string rest = remainingOutput(engine);
    // After a fault the unread answers would show up here, so only a faultless run is held to
    // this.
    if (!failed && !rest.empty()) ADD_FAILURE() << "unexpected output \"" << rest << "\"";
    EXPECT_EQ(stderrOutput(engine), "");
}
