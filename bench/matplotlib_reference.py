#!/usr/bin/env python3
"""The reference for exporterTwoPngs: the window's default chain (PT1 with
Kp = 2, T1 = 0.02 s; DT1 with KD = 0.05 s, T1 = 1e-4 s) as a Bode magnitude
plot (433 x 441 pixels) and a Nyquist plot (450 x 441) in PNG files, the way
one would write it with numpy and matplotlib.

Usage: matplotlib_reference.py FOLDER
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402


def response(omega):
    s = 1j * omega
    pt1 = 2.0 / (1.0 + 0.02 * s)
    dt1 = 0.05 * s / (1.0 + 1e-4 * s)
    return pt1 * dt1


def main(folder):
    bode_omega = np.concatenate([np.arange(1, 1001), np.arange(1010, 10001, 10),
                                 np.arange(10100, 100001, 100), np.arange(101000, 1001001, 1000)])
    figure = plt.figure(figsize=(4.33, 4.41), dpi=100)
    axes = figure.add_subplot()
    axes.loglog(bode_omega, np.abs(response(bode_omega)), color="red", linewidth=3)
    axes.set_xlim(1, 1e6)
    axes.set_ylim(1e-3, 1e3)
    axes.grid(True, which="major", color="black", linewidth=1)
    figure.savefig(f"{folder}/bode.png")
    plt.close(figure)

    nyquist_omega = np.concatenate([np.arange(1, 501) * 0.02, 10.02 + np.arange(0, 91),
                                    np.arange(110, 1001, 10) + 0.02, np.arange(1100, 10001, 100) + 0.02,
                                    np.arange(11000, 100001, 1000) + 0.02,
                                    np.arange(110000, 1000001, 10000) + 0.02])
    points = response(nyquist_omega)
    figure = plt.figure(figsize=(4.50, 4.41), dpi=100)
    axes = figure.add_subplot()
    axes.axhline(0, color="black", linewidth=1)
    axes.axvline(0, color="black", linewidth=1)
    axes.plot(points.real, points.imag, color="red", linewidth=3)
    figure.savefig(f"{folder}/nyquist.png")
    plt.close(figure)


if __name__ == "__main__":
    main(sys.argv[1])
