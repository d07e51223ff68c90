// The VCT memos of threats/vct_memo.h.
#include "threats/vct_memo.h"

VctMemo vct_memos[MAX_SHARING_THREADS];
