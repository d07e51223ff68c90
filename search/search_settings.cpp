// The settings the searches read and their defaults.
#include "search/search_settings.h"

#include <cstring>

// Holds the globals the searches read; params is all zero until loadDefaultParams fills it.
SearchParams params;
double timeout_match = 0.0;
double timeout_turn = 0.0;
double time_left = 0.0;
bool time_limits_given = false;
SearchLimits limits;

void loadDefaultParams() {
    const int32_t weights[10] = {522, 577, 550, 200, 210, 200, 60, 63, 60, 1};
    // Copies 40 bytes, exactly the size of eval_weight; a longer list would overrun it.
    std::memcpy(params.eval_weight, weights, sizeof weights);
    params.engine_colour = 1;
    params.root_move_limit = 18;
    // A strong search swaps in 20 while it runs, then restores this.
    params.node_move_limit = 14;
    params.start_depth = 6;
    params.max_depth = 20;
    params.vcf_depth = 30;
    params.vct_depth = 20;
}
