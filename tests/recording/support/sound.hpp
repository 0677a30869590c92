#pragma once

#include <gst/gst.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/fsutil.hpp"
#include "base/process.hpp"

namespace velnor::testing {

/// Runs the file through `launch`, which ends in an appsink named "out", and hands each sample to `take`.
void each_sample(const fs::path& file, const std::string& launch, const std::function<void(GstSample*)>& take);

/// The sound of a file's first audio stream, one channel at 48 kHz. `from` reads the file up to its decoded sound.
std::vector<float> decode_sound(const fs::path& file, const std::string& from);

/// The power of a frequency in the sound, by Goertzel's filter: the square of its amplitude, about.
double power_of(std::span<const float> samples, double hz);

/// How strong a frequency is in the sound against the sound's whole power.
double share_of(std::span<const float> samples, double hz);

inline constexpr std::size_t kTenth = 4800;

/// How strong a frequency is in each whole tenth of a second of the sound. A jump in a tone's phase, where its
/// player skipped or its recorder lost a stretch, spreads only the tenth where it falls over other frequencies.
std::vector<double> shares_by_tenth(std::span<const float> samples, double hz);

/// How strong a frequency is in most tenths of a second of the sound.
double tone_share(std::span<const float> samples, double hz);

/// Plays a tone at half the full scale until it is destroyed, unbroken also on a loaded machine: the sound server's
/// pace sets the tone's. A live tone follows the system's clock, and on a loaded machine its player moves its place in
/// the sound by some 20 ms about once a second to keep up with that clock, a jump in the tone that the server plays.
/// A second of the tone waits at the server, so that a player that the load holds back a moment leaves no silence.
process::Child tone(int hz, const std::string& sink);

}  // namespace velnor::testing
