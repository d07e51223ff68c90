// pbrain-morvane: a Gomocup brain. The entry point only runs the protocol loop.
#include <cstdio>

#include "protocol/protocol_loop.h"

int main() { return runProtocolLoop(stdin, stdout); }
