// The engine's name, version, author and the rules it plays (the INFO rule
// codes): the one place they are written. The ABOUT reply is made of them,
// and tools/package_windows.sh reads this file to name the tournament ZIP
// and its description. They are macros so that the reply stays one string
// literal.
#pragma once

#define ENGINE_NAME "Morvane"
#define ENGINE_VERSION "0.1"
#define ENGINE_AUTHOR "Tarvos"
#define ENGINE_COUNTRY "China"
#define ENGINE_RULES "0 freestyle; 1 exact five; 4 renju (15x15); 8 caro; 9 caro exact five"
