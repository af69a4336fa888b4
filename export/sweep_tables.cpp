#include "sweep_tables.h"

#include <array>

#include "bode.h"
#include "number_text.h"
#include "nyquist.h"
#include "pixels.h"
#include "x87.h"

namespace fg {

namespace {

constexpr int kBodeX0 = 50;   // x pixel of ω = 1
constexpr int kBodeY0 = 210;  // y pixel of the magnitude 1
constexpr int kBodePoints = 3701;

// The Bode sweep: steps of 1 up to 1000, then a decade coarser per decade.
long double NextBodeFrequency(long double omega) {
    if (omega < 1000.0L)
        return omega + 1.0L;
    if (omega < 10000.0L)
        return omega + 10.0L;
    if (omega < 100000.0L)
        return omega + 100.0L;
    return omega + 1000.0L;
}

// Log10OrZero of every Bode frequency: the same at every call, taken once.
const std::array<long double, kBodePoints>& BodeFrequencyLogarithms() {
    static const std::array<long double, kBodePoints> logarithms = [] {
        std::array<long double, kBodePoints> table;
        long double omega = 0.0L;
        for (long double& logarithm : table) {
            omega = NextBodeFrequency(omega);
            logarithm = Log10OrZero(omega);
        }
        return table;
    }();
    return logarithms;
}

// Appends the fields of one line, separated by commas, and its end.
class CsvLine {
public:
    explicit CsvLine(std::string& text) : m_text(text) {}
    ~CsvLine() {
        m_buffer[m_length - 1] = '\n';  // the last field's comma
        m_text.append(m_buffer, std::size_t(m_length));
    }

    CsvLine& Extended(long double value) { return end(WriteExtended(m_buffer + m_length, value)); }
    CsvLine& Stored(Real48 value) { return end(WriteReal48(m_buffer + m_length, value)); }
    CsvLine& Integer(std::int64_t value) { return end(WriteInteger(m_buffer + m_length, value)); }

private:
    CsvLine& end(char* fieldEnd) {
        *fieldEnd++ = ',';
        m_length = int(fieldEnd - m_buffer);
        return *this;
    }

    std::string& m_text;
    char m_buffer[8 * (kNumberTextCapacity + 1)];
    int m_length = 0;
};

}  // namespace

std::vector<BodeSweepPoint> BodeSweepPoints(TSystemSet ticked, const TSystemParams& params,
                                            int width, int height) {
    const int dx = detail::truncPixel(0.2L * width - 20.0L);
    const int dy = detail::truncPixel(0.2L * height - 20.0L);
    const std::array<long double, kBodePoints>& omegaLogarithms = BodeFrequencyLogarithms();

    std::vector<BodeSweepPoint> points;
    points.reserve(kBodePoints);
    long double omega = 0.0L;
    do {
        omega = NextBodeFrequency(omega);
        long double sum = 0.0L;
        long double magnitude = 1.0L;
        long double phase = 0.0L;
        forEachInEvaluationOrder([&](auto kind) {
            if (!ticked.Contains(kind))
                return;
            const Real48 factor = MagnitudeFactor(kind, params, omega);
            sum += Log10OrZero(factor);
            magnitude *= factor;
            phase += PhaseIncrement(kind, params, omega);
        });
        const long double scaled = sum * dy;
        const long double x = omegaLogarithms[points.size()] * dx;
        const int xOffset = x87::roundToInt32(x);
        const int y = kBodeY0 - x87::roundToInt32(scaled);
        detail::raiseOnFaultAfter(xOffset, y);
        points.push_back({omega, magnitude, sum, {kBodeX0 + xOffset, y},
                          phase * 90.0L / x87::kHalfPi});
    } while (!(omega > 1000000.0L));
    x87::raiseOnFault();
    return points;
}

std::vector<NyquistSweepPoint> NyquistSweepPoints(const NyquistLocus& locus) {
    std::vector<NyquistSweepPoint> points(std::size_t(locus.Count));
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = {locus.Frequencies[i], locus.Magnitudes[i], locus.Phases[i],
                     locus.RealParts[i],   locus.ImagParts[i],  locus.Pixels[i]};
    return points;
}

std::string BodeCsv(const std::vector<BodeSweepPoint>& points) {
    std::string text = "omega,magnitude,log10_magnitude,x,y,phase_deg\n";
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
