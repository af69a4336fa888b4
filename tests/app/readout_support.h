// Reading the values under the pointer: moving the pointer over a box and
// taking the numbers out of the readout's lines.
#pragma once

#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <complex>
#include <optional>

#include "form_support.h"

namespace support {

// The pointer moved onto `at` in `box`; the readout the box shows then.
inline std::optional<readout::Readout> hover(TPaintBox* box, QPoint at) {
    QTest::mouseMove(box, at);
    QCoreApplication::processEvents();
    return box->ShownReadout();
}

// The pointer moved out of `box`, onto the window's top left corner. It
// moves in first: the offscreen platform tells a box that a window opened
// under the pointer of the entry, but not of the exit, unless the pointer
// moved in it.
inline void leave(TForm1& form, TPaintBox* box) {
    QTest::mouseMove(box, QPoint(10, 10));
    QTest::mouseMove(&form, QPoint(2, 2));
    QCoreApplication::processEvents();
}

// The number after `name = ` in the readout's lines, read with `separator`;
// NaN when no line has it.
inline double valueOf(const readout::Readout& shown, const QString& name,
                      const QString& separator = QStringLiteral(".")) {
    const QRegularExpression pattern(QStringLiteral("(?:^| )") + QRegularExpression::escape(name) +
                                     QStringLiteral(" = (-?[0-9.,]+(?:E[-+][0-9]+)?)"));
    for (const QString& line : shown.Lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch()) {
            QString number = match.captured(1);
            if (separator != QStringLiteral("."))
                number.replace(separator, QStringLiteral("."));
            bool ok = false;
            const double value = number.toDouble(&ok);
            return ok ? value : std::nan("");
        }
    }
    return std::nan("");
}

// The decibels of the |G| line: the number before " dB".
inline double decibelsOf(const readout::Readout& shown) {
    const QRegularExpression pattern(QStringLiteral("= (-?[0-9.,]+) dB"));
    for (const QString& line : shown.Lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch())
            return QString(match.captured(1)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    }
    return std::nan("");
}

inline bool near(double value, double expected, double relative) {
    return std::fabs(value - expected) <= relative * std::fabs(expected);
}

// G(jω) of the window's default chain, PT1 (Kp = 2, T1 = 20E-3) and DT1
// (KD = 5E-2, T1 = 1E-4), in closed form.
inline std::complex<double> defaultChain(double omega) {
    const std::complex<double> s(0.0, omega);
    return 2.0 / (1.0 + 0.02 * s) * (0.05 * s) / (1.0 + 1e-4 * s);
}

}  // namespace support
