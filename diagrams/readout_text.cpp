/*
 * Turns a place in a diagram into the lines of its readout. The Bode readout computes its values
 * afresh from the frequency at x, and the phase and plain step readouts take their abscissa as
 * given; the others search the recorded curve for the sample nearest the pointer, write its stored
 * values and mark its pixel. An empty optional means that there is nothing to say at that place.
 */
#include "readout_text.h"

#include <cmath>

#include "bode.h"
#include "frequency_response.h"
#include "number_format.h"
#include "phase.h"
#include "x87.h"

namespace fg {

namespace {

// ln x / ln 10; the caller knows x > 0.
fg::ext log10Of(fg::ext x) { return x87::ln(x) / x87::ln(10.0L); }

// Zero is caught first because its logarithm is not finite. The sign is dropped, so 100 and -100
// both give 40 dB.
std::string dB(fg::ext magnitude, const std::string& separator) {
    if (magnitude == 0.0L)
        return "-∞ dB";
    return ReadoutFixed(20.0L * log10Of(std::fabs(magnitude)), 2, separator) + " dB";
}

}  // namespace

std::string ReadoutNumber(fg::ext value, const std::string& separator) {
    return FormatSignificant(value, 4, separator);
}

std::string ReadoutFixed(fg::ext value, int decimals, const std::string& separator) {
    return FormatFixed(value, decimals, separator);
}

// For example, π/2 gives 90 with two decimals and the degree sign.
std::string ReadoutDegrees(fg::ext radians, const std::string& separator) {
    return ReadoutFixed(radians * x87::kDegreesPerRadian, 2, separator) + "°";
}

std::optional<fg::ext> BodeFrequencyAt(double x, int width) {
    const int dx = BodeDecadeWidth(width);
    if (dx <= 0 || x < kBodeX0)
        return std::nullopt;
    const fg::ext omega = BodeFrequencyAtX(x, dx);
    // The last frequency itself still has a readout; only what lies beyond it is refused.
    if (omega > kLastBodeFrequency)
        return std::nullopt;
    return omega;
}

std::optional<ReadoutText> BodeReadoutText(TSystemSet ticked, const TSystemParams& params,
                                           int width, double x, const std::string& separator) {
    const std::optional<fg::ext> omega = BodeFrequencyAt(x, width);
    if (!omega)
        return std::nullopt;
    // The chain's magnitude can carry a sign; the readout shows |G|, so it is dropped before both
    // the plain number and the decibels are written. A value of -10 reads as 10 and 20 dB.
    const fg::ext magnitude = std::fabs(ExtendedChainMagnitude(ticked, params, *omega));
    ReadoutText readout;
    readout.Lines = {"ω = " + ReadoutNumber(*omega, separator) + " rad/s",
                     "|G| = " + ReadoutNumber(magnitude, separator) + " = " +
                         dB(magnitude, separator)};
    // What the readout computed is no fault of the next draw's.
    x87::clearFlags();
    return readout;
}

std::optional<ReadoutText> PhaseReadoutText(TSystemSet ticked, const TSystemParams& params,
                                            fg::ext omega, const std::string& separator) {
    // the value the page draws, on its branch
    const fg::ext degrees = ChainPhaseDegrees(ticked, params, omega);
    // A phase that is infinite or not a number yields no readout at all, rather than a line
    // without a usable value.
    if (!std::isfinite(degrees))
        return std::nullopt;
    ReadoutText readout;
    readout.Lines = {"ω = " + ReadoutNumber(omega, separator) + " rad/s",
                     "φ = " + ReadoutFixed(degrees, 2, separator) + "°"};
    return readout;
}

ReadoutText StepReadoutText(fg::ext t, fg::ext h, const std::string& separator) {
    ReadoutText readout;
    readout.Lines = {"t = " + ReadoutNumber(t, separator) + " s",
                     "h(t) = " + ReadoutNumber(h, separator)};
    return readout;
}

std::optional<ReadoutText> StepReadoutTextAt(const StepCurve& curve, double x, double y,
                                             const std::string& separator) {
    // the column nearest the pointer on each curve shown, and of the two
    // the point nearer it
    const StepSample* nearest = nullptr;
    bool nearestClosed = false;
    double nearestColumn = 0;
    double nearestHeight = 0;
    // Both calls work on the same captured best sample, so the second curve competes with the
    // winner of the first.
    const auto search = [&](const std::vector<StepSample>& samples, bool closed) {
        for (const StepSample& sample : samples) {
            // Samples flagged as beyond the range are passed over, so they can be neither read nor
            // marked.
            if (sample.BeyondRange)
                continue;
            const double column = std::abs(sample.Pixel.X - x);
            const double height = std::abs(sample.Pixel.Y - y);
            // The column decides first and the height only between equal columns. With x = 100.4
            // and a sample at column 100 on each curve, both are 0.4 away, and the one 5 pixels
            // above or below the pointer beats the one 12 away. On a full tie the earlier sample
            // stays, which favours the open loop, searched first.
            if (!nearest || column < nearestColumn ||
                (column == nearestColumn && height < nearestHeight)) {
                nearest = &sample;
                nearestClosed = closed;
                nearestColumn = column;
                nearestHeight = height;
            }
        }
    };
    // A closed loop that is ticked but not computable counts as not shown: it is not searched, and
    // the open loop then gets no naming line.
    const bool closedShown = curve.Shown.Closed && curve.Closed.Computable;
    if (curve.Shown.Open)
        search(curve.Samples, false);
    if (closedShown)
        search(curve.Closed.Samples, true);
    // beyond half a column past either end the pointer is off the curve
    if (!nearest || nearestColumn > 1.0)
        return std::nullopt;
    ReadoutText readout = StepReadoutText(nearest->T, nearest->H, separator);
    if (curve.Shown.Open && closedShown)
        readout.Lines.insert(readout.Lines.begin(),
                             nearestClosed ? "geschlossener Kreis" : "offener Kreis");
    readout.Marked = nearest->Pixel;
    return readout;
}

std::optional<ReadoutText> RootLocusReadoutText(const RootLocusCurve& curve, double x, double y,
                                                const std::string& separator) {
    // The search takes whole pixels, so a pointer between pixels is rounded first.
    const Point pointer{x87::roundToInt32(x), x87::roundToInt32(y)};
    const std::optional<LocusReadout> nearest = NearestLocusPoint(curve, pointer);
    if (!nearest)
        return std::nullopt;
    // The sign of the imaginary part is written with the j and the number after it is the absolute
    // value, so that no second minus appears: -3 ends in "− j3". Zero, negative zero included,
    // takes the plus.
    const fg::ext im = nearest->S.imag();
    ReadoutText readout;
    readout.Lines = {"V = " + ReadoutNumber(nearest->V, separator),
                     "s = " + ReadoutNumber(nearest->S.real(), separator) +
                         (im < 0.0L ? " − j" : " + j") + ReadoutNumber(std::fabs(im), separator),
                     "D = " + ReadoutNumber(nearest->Damping, separator),
                     "ω0 = " + ReadoutNumber(nearest->NaturalFrequency, separator) + " rad/s"};
    readout.Marked = nearest->Pixel;
    // Cleared only once the lines are built, since the arithmetic behind them can raise flags too.
    x87::clearFlags();
    return readout;
}

std::optional<ReadoutText> NyquistReadoutText(const NyquistLocus& locus, double x, double y,
                                              const std::string& separator) {
    // -1 stands for no point yet and survives the loop only when the locus is empty. There is no
    // distance limit, so any pointer position gets a readout as long as the locus has a point.
    int nearest = -1;
    double nearestDistance = 0;
    for (int i = 0; i < locus.Count; ++i) {
        const Point pixel = locus.Pixels[std::size_t(i)];
        const double dx = pixel.X - x;
        const double dy = pixel.Y - y;
        // The squared distance is enough, as only the order matters.
        const double distance = dx * dx + dy * dy;
        // The strict comparison keeps the lowest index among equally near points.
        if (nearest < 0 || distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    if (nearest < 0)
        return std::nullopt;

    // One index reads all the locus arrays, so the values and the marked pixel belong to the same
    // point.
    const auto i = std::size_t(nearest);
    // The sign is kept here because the phase below depends on it, and is dropped only where |G|
    // is written. With M = -2 and a stored phase of -π/2, the readout gives |G| = 2 and φ = -270
    // degrees.
    const fg::ext m = locus.Magnitudes[i];
    // A negative M, from a negative gain, turns the point by half a turn,
    // as the chain's phase counts it (frequency_response.h).
    const fg::ext phi = locus.Phases[i] + (m < 0.0L ? -x87::kPi : 0.0L);
    ReadoutText readout;
    readout.Lines = {"ω = " + ReadoutNumber(locus.Frequencies[i], separator) + " rad/s",
                     "Re = " + ReadoutNumber(locus.RealParts[i], separator),
                     "Im = " + ReadoutNumber(locus.ImagParts[i], separator),
                     "|G| = " + ReadoutNumber(std::fabs(m), separator),
                     "φ = " + ReadoutDegrees(phi, separator)};
    readout.Marked = locus.Pixels[i];
    x87::clearFlags();
    return readout;
}

}  // namespace fg
