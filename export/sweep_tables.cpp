/*
 * Builds the point tables of the Bode and Nyquist sweeps and turns them into CSV text. The Bode
 * sweep is computed here, frequency by frequency, from the ticked systems; the Nyquist points are
 * copied out of a locus computed beforehand. Both CSV writers start from a fixed header and add
 * one line per point through a short-lived line builder, so the order of the chained calls must
 * match the header's columns.
 */
#include "sweep_tables.h"

#include <array>
#include <cstdint>

#include "bode.h"
#include "number_text.h"
#include "nyquist.h"
#include "pixels.h"
#include "x87.h"

namespace fg {

namespace {

// Appends the fields of one line, separated by commas, and its end.
class CsvLine {
public:
    explicit CsvLine(std::string& text) : m_text(text) {}
    // Runs at the end of the statement that made the temporary, which is what puts the line into
    // the text. At least one field must have been written, since the last comma is overwritten.
    ~CsvLine() {
        m_buffer[m_length - 1] = '\n';  // the last field's comma
        m_text.append(m_buffer, std::size_t(m_length));
    }

    CsvLine& Extended(long double value) { return end(WriteExtended(m_buffer + m_length, value)); }
    CsvLine& Stored(Real48 value) { return end(WriteReal48(m_buffer + m_length, value)); }
    CsvLine& Integer(std::int64_t value) { return end(WriteInteger(m_buffer + m_length, value)); }

private:
    // `fieldEnd` points just past the field's last character; the comma goes there and the next
    // field starts after it.
    CsvLine& end(char* fieldEnd) {
        *fieldEnd++ = ',';
        m_length = int(fieldEnd - m_buffer);
        return *this;
    }

    std::string& m_text;
    // Room for eight fields with their commas, unchecked; the longest line here has seven.
    char m_buffer[8 * (kNumberTextCapacity + 1)];
    int m_length = 0;
};

}  // namespace

// With nothing ticked, each point keeps the neutral values: magnitude 1, logarithm 0, phase 0.
std::vector<BodeSweepPoint> BodeSweepPoints(TSystemSet ticked, const TSystemParams& params,
                                            int width, int height) {
    const int dx = detail::truncPixel(0.2L * width - 20.0L);
    const int dy = detail::truncPixel(0.2L * height - 20.0L);
    const std::array<Real48, kBodeSweepPoints>& omegaLogarithms = BodeFrequencyLogarithms();

    std::vector<BodeSweepPoint> points;
    points.reserve(kBodeSweepPoints);
    long double omega = 0.0L;
    do {
        omega = NextBodeFrequency(omega);
        long double sum = 0.0L;
        long double magnitude = 1.0L;
        long double phase = 0.0L;
        forEachInEvaluationOrder([&](auto kind) {
            if (!ticked.Contains(kind))
                return;
            // Logarithm and product both take the factor as already narrowed to Real48.
            const Real48 factor = MagnitudeFactor(kind, params, omega);
            sum += Log10OrZero(factor);
            magnitude *= factor;
            phase += PhaseIncrement(kind, params, omega);
        });
        const long double scaled = sum * dy;
        // The count of points stored so far is this frequency's index, so this must come before
        // the push_back.
        const long double x = omegaLogarithms[points.size()] * dx;
        const std::int32_t roundedX = x87::roundToInt32(x);
        const std::int32_t roundedS = x87::roundToInt32(scaled);
        detail::raiseOnFaultAfter(roundedX, roundedS);
        // A positive logarithm lies above kBodeY0: sum 2 with dy 100 gives 200 pixels less.
        // Widening first keeps the negation of the smallest int32 from overflowing.
        const Point pixel{detail::offsetPixel(kBodeX0, roundedX),
                          detail::offsetPixel(kBodeY0, -std::int64_t(roundedS))};
        // Radians to degrees: a phase of -kHalfPi becomes -90.
        points.push_back({omega, magnitude, sum, pixel, phase * 90.0L / x87::kHalfPi});
    } while (!(omega > 1000000.0L));
    x87::raiseOnFault();
    return points;
}

std::vector<NyquistSweepPoint> NyquistSweepPoints(const NyquistLocus& locus) {
    // Only the first Count entries of the locus are taken; Count must not be negative.
    std::vector<NyquistSweepPoint> points(std::size_t(locus.Count));
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = {locus.Frequencies[i], locus.Magnitudes[i], locus.Phases[i],
                     locus.RealParts[i],   locus.ImagParts[i],  locus.Pixels[i]};
    return points;
}

std::string BodeCsv(const std::vector<BodeSweepPoint>& points) {
    std::string text = "omega,magnitude,log10_magnitude,x,y,phase_deg\n";
    // An estimate per line that saves reallocations, not a limit.
    text.reserve(points.size() * 96);
    for (const BodeSweepPoint& point : points)
        CsvLine(text)
            .Integer(std::int64_t(point.Omega))  // a whole number: the same value
            .Extended(point.Magnitude)
            .Extended(point.LogMagnitude)
            .Integer(point.Pixel.X)
            .Integer(point.Pixel.Y)
            .Extended(point.PhaseDegrees);
    return text;
}

std::string NyquistCsv(const std::vector<NyquistSweepPoint>& points) {
    std::string text = "omega,magnitude,phase,re,im,x,y\n";
    text.reserve(points.size() * 112);
    for (const NyquistSweepPoint& point : points)
        CsvLine(text)
            .Stored(point.Omega)
            .Stored(point.Magnitude)
            .Stored(point.Phase)
            .Stored(point.Real)
            .Stored(point.Imag)
            .Integer(point.Pixel.X)
            .Integer(point.Pixel.Y);
    return text;
}

}  // namespace fg
