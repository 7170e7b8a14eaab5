// Surround layouts folded to the four speaker feeds: which input channels
// reach L, C, R and S, and at what gain.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// A side-keeping encode: each side's surrounds go into an instance at the S
// pad, whose outputs are then weighed so that the side gets 0.8718 (its own
// output) and 0.4899 (the other), against the 0.71 the encoder's S fold gives
// each. The decoder finds a side at the direction these weights point to.
constexpr float kOwnSide = 0.8718f, kOtherSide = 0.4899f;
constexpr float kSurroundFold = 0.71f;

struct Fold {
    // Per speaker, L C R S: (input channel, gain) pairs summed into its feed.
    // With sides, S is empty and sides[0] (left) and sides[1] (right) hold
    // the surrounds.
    std::vector<std::pair<int, float>> feeds[4];
    std::vector<std::pair<int, float>> sides[2];
    // What was done with each input channel, in channel order, for the summary.
    std::vector<std::string> routing;
};

// True for the layout names that fold: 5.0, 5.1 and 7.1.
bool isSurroundLayout(const std::string& layout);

// The fold of a file of `channels` channels with libsndfile's channel map
// `map` (empty when the file has none: the WAV order is assumed). lfeDb
// unset drops the LFE channel; sides keeps left and right surrounds apart
// (7.1's side and back of a side at -3 dB each). Throws Error(kExitInput)
// naming the file's channels and the layout's when they do not fit.
Fold foldFor(const std::string& path, const std::string& layout, int channels, const std::vector<int>& map,
             std::optional<double> lfeDb, bool sides = false);

}  // namespace cli
