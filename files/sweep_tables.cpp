/*
 * Copies the parallel arrays of computed curves into rows of points, and formats points and curves
 * as CSV text. Each table function writes its header, then builds a CsvLine per row, which
 * collects the fields in a fixed buffer and appends itself to the text when destroyed. The field
 * calls must therefore follow the header's column order, and every row must fill every column,
 * with an empty cell where no value exists.
 */
#include "sweep_tables.h"

#include <cmath>
#include <cstdint>

#include "frequency_response.h"
#include "number_text.h"
#include "nyquist.h"
#include "x87.h"

namespace fg {

namespace {

// Appends the fields of one line, separated by commas, and its end.
class CsvLine {
public:
    explicit CsvLine(std::string& text) : m_text(text) {}
    // Runs at the end of the row's statement or block. At least one field must have been written,
    // since with m_length 0 the index would be -1.
    ~CsvLine() {
        m_buffer[m_length - 1] = '\n';  // the last field's comma
        m_text.append(m_buffer, std::size_t(m_length));
    }

    CsvLine& Extended(fg::ext value) { return end(WriteExtended(m_buffer + m_length, value)); }
    CsvLine& Stored(Real48 value) { return end(WriteReal48(m_buffer + m_length, value)); }
    CsvLine& Integer(std::int64_t value) { return end(WriteInteger(m_buffer + m_length, value)); }
    CsvLine& Empty() { return end(m_buffer + m_length); }
    // an empty cell where the value does not exist (NaN)
    CsvLine& ExtendedOrEmpty(fg::ext value) {
        return std::isnan(value) ? Empty() : Extended(value);
    }

private:
    // fieldEnd points just past the field's text. After Integer(10) on an empty line the buffer
    // holds "10," and m_length is 3; the destructor then turns that comma into the newline.
    CsvLine& end(char* fieldEnd) {
        *fieldEnd++ = ',';
        m_length = int(fieldEnd - m_buffer);
        return *this;
    }

    std::string& m_text;
    // Room for eight fields with their commas; the widest tables here have seven columns. The
    // buffer does not grow, so a table of more than eight columns needs a larger one.
    char m_buffer[8 * (kNumberTextCapacity + 1)];
    int m_length = 0;
};

}  // namespace

std::vector<BodeSweepPoint> BodeSweepPoints(const BodeCurve& curve, TSystemSet ticked,
                                            const TSystemParams& params) {
    std::vector<BodeSweepPoint> points(std::size_t(curve.Count));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const fg::ext omega = curve.Frequencies[i];
        points[i] = {omega, curve.Magnitudes[i], curve.LogMagnitudes[i], curve.Pixels[i],
                     ChainPhaseDegrees(ticked, params, omega)};
    }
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
            .ExtendedOrEmpty(point.PhaseDegrees);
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

std::string PhaseCsv(const PhaseCurve& curve) {
    std::string text = "omega,phase_deg,x,y\n";
    text.reserve(std::size_t(curve.Count) * 48);
    for (std::size_t i = 0; i < std::size_t(curve.Count); ++i)
        CsvLine(text)
            .Extended(curve.Frequencies[i])
            .Extended(curve.Degrees[i])
            .Integer(curve.Pixels[i].X)
            .Integer(curve.Pixels[i].Y);
    return text;
}

std::string StepCsv(const StepCurve& curve) {
    std::string text = "t,h,x,y,impulse,h_closed,impulse_closed\n";
    text.reserve(curve.Samples.size() * 88);
    bool first = true;
    const std::vector<StepSample>& closed = curve.Closed.Samples;
    // Closed-loop samples are matched to the chain's by index, so they are used only when both
    // lists have the same length.
    const bool hasClosed = curve.Closed.Computable && closed.size() == curve.Samples.size();
    for (std::size_t i = 0; i < curve.Samples.size(); ++i) {
        const StepSample& sample = curve.Samples[i];
        CsvLine line(text);
        line.Extended(sample.T);
        // Three empty cells stand in for h, x and y so that the later columns keep their place: a
        // row after the first, beyond the range and without a closed loop, reads t followed by six
        // commas.
        if (sample.BeyondRange)
            line.Empty().Empty().Empty();
        else
            line.Extended(sample.H).Integer(sample.Pixel.X).Integer(sample.Pixel.Y);
        if (first)
            line.Extended(curve.ImpulseWeight);
        else
            line.Empty();
        if (hasClosed && !closed[i].BeyondRange)
            line.Extended(closed[i].H);
        else
            line.Empty();
        // hasClosed is tested here too, so that without a closed response the first row's cell
        // stays empty instead of showing a weight.
        if (first && hasClosed)
            line.Extended(curve.Closed.ImpulseWeight);
        else
            line.Empty();
        first = false;
    }
    return text;
}

}  // namespace fg
