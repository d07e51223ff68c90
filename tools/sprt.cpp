// The statistics of a match series: score, Elo difference with its 95 %
// error margin, and the sequential probability ratio test that tells when
// the series may stop.
//
//   sprt [--elo0 E0 (0)] [--elo1 E1 (20)] [--alpha A (0.05)] [--beta B (0.05)] WINS DRAWS LOSSES
//
// WINS, DRAWS and LOSSES are the first engine's. The test weighs H1 "the
// first engine is E1 Elo stronger" against H0 "it is E0 Elo stronger" by the
// log-likelihood ratio of the game results, in the normal approximation of
// the score: it accepts H1 once the ratio reaches log((1 - B) / A), H0 once
// it falls to log(B / (1 - A)), and otherwise the series goes on. Prints one
// line of figures and a last line: H1, H0 or continue (the exit code is 0).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double scoreOfElo(double elo) { return 1.0 / (1.0 + std::pow(10.0, -elo / 400.0)); }

double eloOfScore(double s) {
    if (s <= 0.0) return -INFINITY;
    if (s >= 1.0) return INFINITY;
    return -400.0 * std::log10(1.0 / s - 1.0);
}

bool number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

int usage() {
    std::fprintf(stdout, "usage: sprt [--elo0 E0] [--elo1 E1] [--alpha A] [--beta B] WINS DRAWS LOSSES\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double elo0 = 0.0, elo1 = 20.0, alpha = 0.05, beta = 0.05;
    double counts[3];
    int given = 0;
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        double* option = nullptr;
        if (std::strcmp(argv[i], "--elo0") == 0) option = &elo0;
        else if (std::strcmp(argv[i], "--elo1") == 0) option = &elo1;
        else if (std::strcmp(argv[i], "--alpha") == 0) option = &alpha;
        else if (std::strcmp(argv[i], "--beta") == 0) option = &beta;
        if (option != nullptr) {
            if (!has_value || !number(argv[++i], *option)) return usage();
        } else if (given < 3 && number(argv[i], counts[given]) && counts[given] >= 0.0) {
            ++given;
        } else {
            return usage();
        }
    }
    if (given != 3 || !(alpha > 0.0 && alpha < 1.0 && beta > 0.0 && beta < 1.0) || elo1 <= elo0) return usage();
    const double wins = counts[0], draws = counts[1], losses = counts[2];
    const double n = wins + draws + losses;
    const double lower = std::log(beta / (1.0 - alpha)), upper = std::log((1.0 - beta) / alpha);
    if (n == 0.0) {
        std::fprintf(stdout, "0 games; LLR 0.00 (%.2f, %.2f)\ncontinue\n", lower, upper);
        return 0;
    }
    const double s = (wins + 0.5 * draws) / n;
    // The variance of one game's result (1, 1/2, 0) about the mean score.
    const double var = (wins * (1.0 - s) * (1.0 - s) + draws * (0.5 - s) * (0.5 - s) + losses * s * s) / n;
    const double margin = 1.96 * std::sqrt(var / n);
    const double s0 = scoreOfElo(elo0), s1 = scoreOfElo(elo1);
    // With no spread at all (every game the same result) the ratio is taken
    // from the smallest variance a single different result would give.
    const double v = var > 0.0 ? var : 0.25 / (n + 1.0);
    const double llr = n * (s1 - s0) * (2.0 * s - s0 - s1) / (2.0 * v);
    std::fprintf(stdout,
                 "%.0f games (+%.0f =%.0f -%.0f): score %.1f%% +- %.1f%%, Elo %+.0f [%+.0f, %+.0f]; "
                 "LLR %.2f (%.2f, %.2f) for H0 %+.0f / H1 %+.0f Elo\n",
                 n, wins, draws, losses, 100.0 * s, 100.0 * margin, eloOfScore(s), eloOfScore(s - margin),
                 eloOfScore(s + margin), llr, lower, upper, elo0, elo1);
    std::fprintf(stdout, "%s\n", llr >= upper ? "H1" : llr <= lower ? "H0" : "continue");
    return 0;
}
