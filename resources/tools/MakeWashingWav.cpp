// Writes "washing.wav", the drop window's sound after a clipboard link: a short
// rinse of filtered noise with a few rising bubbles, 0.7 s, 22050 Hz mono
// 16-bit PCM. Synthesised with a fixed seed, so every build makes the same
// file. Built and run by the build (resources/Resources.cmake):
//
//   make_washing_wav washing.wav
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kSeconds = 0.7;

void Put16(std::ofstream& out, std::uint16_t v)
{
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.write(b, 2);
}

void Put32(std::ofstream& out, std::uint32_t v)
{
    Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_washing_wav OUTPUT.wav\n";
        return 2;
    }
    const int count = static_cast<int>(kRate * kSeconds);
    std::vector<std::int16_t> samples(count);
    std::uint32_t seed = 0x5EED1234u;
    double low = 0, band = 0; // a state-variable filter sweeping the noise upwards
    for (int n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / kRate;
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 8) / (1u << 24)) * 2.0 - 1.0;
        const double cutoff = 600.0 + 2600.0 * (t / kSeconds);
        const double f = 2.0 * std::sin(std::numbers::pi * cutoff / kRate);
        low += f * band;
        const double high = noise - low - 0.6 * band;
        band += f * high;
        // Swells in, then fades: a wipe.
        const double envelope = std::sin(std::numbers::pi * t / kSeconds) * std::exp(-1.5 * t);
        double value = 0.55 * band * envelope;
        // Three bubbles, each a short rising chirp.
        const double starts[3] = {0.12, 0.28, 0.43};
        for (int k = 0; k < 3; ++k) {
            const double u = t - starts[k];
            if (u < 0 || u > 0.06)
                continue;
            const double pitch = 900.0 + 400.0 * k;
            const double phase = 2 * std::numbers::pi * (pitch * u + 9000.0 * u * u);
            value += 0.35 * std::sin(phase) * std::sin(std::numbers::pi * u / 0.06);
        }
        value = std::fmax(-1.0, std::fmin(1.0, value));
        samples[n] = static_cast<std::int16_t>(std::lround(value * 30000));
    }

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(count) * 2;
    out.write("RIFF", 4);
    Put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, 1); // mono
    Put32(out, kRate);
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, dataBytes);
    for (const std::int16_t s : samples)
        Put16(out, static_cast<std::uint16_t>(s));
    out.close();
    if (!out) {
        std::cerr << "make_washing_wav: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
