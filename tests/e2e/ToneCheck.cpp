// Checks a recording (raw 16-bit little-endian stereo) for one steady sine
// tone: its frequency, its level on both channels, its length, and that it
// runs without a gap or a jump. Prints what it measured; exit code 1 when a
// check fails.
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

namespace {

struct Window {
  double rms[2] = {0, 0};
  std::complex<double> tone[2];
};

// The complex amplitude of `frequency` over n frames of channel c.
std::complex<double> toneAt(const std::vector<double>& x, std::size_t start, std::size_t n, int c,
                            double frequency, double rate) {
  std::complex<double> sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double angle = -2 * std::numbers::pi * frequency * static_cast<double>(start + i) / rate;
    sum += x[2 * (start + i) + c] * std::polar(1.0, angle);
  }
  return sum * (2.0 / static_cast<double>(n));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs("usage: tonecheck RAW RATE FREQUENCY AMPLITUDE SECONDS\n", stderr);
    return 2;
  }
  const double rate = std::atof(argv[2]);
  const double frequency = std::atof(argv[3]);
  const double amplitude = std::atof(argv[4]);
  const double seconds = std::atof(argv[5]);

  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<double> x(bytes.size() / 2);
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)) / 32768.0;
  }
  const std::size_t frames = x.size() / 2;
  // Windows of 10 ms; at 48 kHz and 1 kHz that is exactly ten periods.
  const auto n = static_cast<std::size_t>(rate / 100);
  std::vector<Window> windows;
  for (std::size_t start = 0; start + n <= frames; start += n) {
    Window w;
    for (int c = 0; c < 2; ++c) {
      double energy = 0;
      for (std::size_t i = 0; i < n; ++i) energy += x[2 * (start + i) + c] * x[2 * (start + i) + c];
      w.rms[c] = std::sqrt(energy / static_cast<double>(n));
      w.tone[c] = toneAt(x, start, n, c, frequency, rate);
    }
    windows.push_back(w);
  }

  const double expectedRms = amplitude / std::sqrt(2.0);
  const double threshold = expectedRms / 4;
  std::size_t first = windows.size(), last = 0;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].rms[0] > threshold) {
      if (first == windows.size()) first = i;
      last = i;
    }
  }
  std::printf("recording: %.3f s, %zu windows\n", frames / rate, windows.size());
  if (first == windows.size()) {
    std::puts("FAIL: no tone found");
    return 1;
  }
  const double toneSeconds = static_cast<double>(last - first + 1) * n / rate;
  std::printf("tone: from %.3f s for %.3f s\n", first * n / rate, toneSeconds);
  bool ok = true;
  if (std::fabs(toneSeconds - seconds) > 0.15) {
    std::printf("FAIL: the tone lasts %.3f s, expected %.3f s\n", toneSeconds, seconds);
    ok = false;
  }

  // Inside the tone (its first and last 50 ms left out): every window at the
  // level, and the phase of the tone moving on evenly from window to window.
  const std::size_t margin = 5;
  double minLevel = 1e9, maxLevel = 0, maxPhaseStep = 0, sumLevel = 0;
  std::size_t counted = 0;
  const double phasePerWindow = 2 * std::numbers::pi * frequency * static_cast<double>(n) / rate;
  for (std::size_t i = first + margin; i + margin <= last; ++i) {
    for (int c = 0; c < 2; ++c) {
      const double level = std::abs(windows[i].tone[c]);
      minLevel = std::min(minLevel, level);
      maxLevel = std::max(maxLevel, level);
      sumLevel += level;
      ++counted;
      if (std::fabs(windows[i].rms[c] - expectedRms) > expectedRms * 0.2) {
        std::printf("FAIL: window at %.3f s, channel %d: rms %.4f, expected %.4f (a gap?)\n",
                    i * n / rate, c, windows[i].rms[c], expectedRms);
        ok = false;
      }
      if (i > first + margin) {
        double step = std::arg(windows[i].tone[c]) - std::arg(windows[i - 1].tone[c]);
        step = std::remainder(step, 2 * std::numbers::pi);
        maxPhaseStep = std::max(maxPhaseStep, std::fabs(step));
      }
    }
  }
  (void)phasePerWindow;  // the tone's phase is measured against the window start
  const double meanLevel = counted ? sumLevel / static_cast<double>(counted) : 0;
  std::printf("tone amplitude: mean %.4f, min %.4f, max %.4f (expected %.4f)\n", meanLevel, minLevel,
              maxLevel, amplitude);
  std::printf("largest phase jump between windows: %.4f rad\n", maxPhaseStep);
  if (std::fabs(meanLevel - amplitude) > amplitude * 0.1) {
    std::puts("FAIL: wrong level");
    ok = false;
  }
  if (minLevel < amplitude * 0.8) {
    std::puts("FAIL: the tone drops somewhere");
    ok = false;
  }
  if (maxPhaseStep > 0.3) {
    std::puts("FAIL: the tone jumps: samples missing or repeated");
    ok = false;
  }

  // Frequency from the zero crossings of the left channel inside the tone.
  const std::size_t from = (first + margin) * n, to = (last + 1 - margin) * n;
  int crossings = 0;
  std::size_t firstCross = 0, lastCross = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (x[2 * (i - 1)] < 0 && x[2 * i] >= 0) {
      if (crossings == 0) firstCross = i;
      lastCross = i;
      ++crossings;
    }
  }
  const double measured = crossings > 1 ? (crossings - 1) * rate / static_cast<double>(lastCross - firstCross) : 0;
  std::printf("frequency: %.2f Hz (expected %.2f Hz)\n", measured, frequency);
  if (std::fabs(measured - frequency) > frequency * 0.005) {
    std::puts("FAIL: wrong frequency");
    ok = false;
  }
  std::puts(ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
