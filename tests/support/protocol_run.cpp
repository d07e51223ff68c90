// runProtocolText.
#include "tests/support/protocol_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "protocol/protocol_loop.h"
#include "search/decision.h"

// Feeds input through a read-only memory stream and collects output in a growing one, which must
// be closed before text and length are read; the buffer is then copied and freed here.
std::string runProtocolText(const std::string& input) {
    FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    EXPECT_EQ(runProtocolLoop(in, out), 0);
    std::fclose(in);
    std::fclose(out);
    message_out = stdout;  // the loop pointed it at the closed stream
    std::string result(text, length);
    std::free(text);
    return result;
}
