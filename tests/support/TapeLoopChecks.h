#pragma once

// Checks shared by the tape echoes' loop tests: how a loop falls once its input stops, and
// whether the tail a model reports covers that fall.

#include "support/SignalTools.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tsl::test
{
// A loop near the top of its knob, after a 50 ms noise burst or a 110 Hz note held for 1.5 s and
// stopped abruptly (`heldNote`): the level of six windows of whole passes of `loopSeconds`, each
// about two seconds long, from the moment the input stops. The loop must keep falling to the end,
// by at least half of what a knob of `knobGain` per pass takes over the four windows after the
// first (wow, dropouts and the tape's losses only take more). A loop already 60 dB down, or
// below -80 dB, has nothing more to show.
inline testing::AssertionResult loopKeepsFalling (juce::AudioProcessor& processor, double sampleRate, double loopSeconds,
                                                  double knobGain, bool heldNote)
{
    const double windowSeconds = loopSeconds * std::max (1.0, std::round (2.0 / loopSeconds));
    const auto pre = static_cast<size_t> (0.5 * sampleRate);
    const auto length = static_cast<size_t> ((heldNote ? 1.5 : 0.05) * sampleRate);
    const auto signal = heldNote ? makeSine (110.0, sampleRate, static_cast<int> (length), 0.25)
                                 : makeNoise (static_cast<int> (length), 0.5);
    const auto window = static_cast<size_t> (windowSeconds * sampleRate);
    const auto out = processSignal (processor, afterSilence (signal, pre, pre + length + 6 * window), 4096);
    std::vector<double> levels;
    for (const double level : echoLevels (out, pre + length, window, 6, window))
        levels.push_back (toDb (level));

    if (levels[5] < std::max (levels[0] - 60.0, -80.0))
        return testing::AssertionSuccess();
    const double knobDrop = -toDb (knobGain) * 4.0 * windowSeconds / loopSeconds;
    if (levels[5] < levels[1] - 0.5 * knobDrop && levels[5] < levels[4])
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "windows of " << windowSeconds << " s at " << levels[0] << ", " << levels[1] << ", "
                                       << levels[4] << ", " << levels[5] << " dB; the knob alone takes " << knobDrop
                                       << " dB from the second to the last";
}

// A 50 ms, 500 Hz burst at 0.3 after a second of silence, heard for `seconds`: the reported tail
// must cover its measured 60 dB decay. Below the top of the knob (`dies`) the burst must also have
// fallen that far within the time heard, and, where the knob alone sets the decay
// (`notCutShort`), no sooner than in half the reported tail: the loop is not cut short.
inline testing::AssertionResult tailCoversBurstDecay (juce::AudioProcessor& processor, double sampleRate, double seconds,
                                                      bool dies, bool notCutShort)
{
    const auto preRoll = static_cast<size_t> (sampleRate);
    const auto burst = makeSine (500.0, sampleRate, static_cast<int> (0.05 * sampleRate), 0.3);
    const auto out = processSignal (processor, afterSilence (burst, preRoll, preRoll + static_cast<size_t> (seconds * sampleRate)), 4096);
    const double measured = decaySeconds (out, sampleRate, preRoll + burst.size());
    const double reported = processor.getTailLengthSeconds();
    if (reported < measured)
        return testing::AssertionFailure() << "reported " << reported << " s, measured " << measured << " s";
    if (dies && measured >= seconds - 1.0)
        return testing::AssertionFailure() << "still not 60 dB down after " << seconds << " s";
    if (dies && notCutShort && measured <= 0.5 * reported)
        return testing::AssertionFailure() << "cut short: measured " << measured << " s of a reported " << reported << " s";
    return testing::AssertionSuccess();
}
} // namespace tsl::test
