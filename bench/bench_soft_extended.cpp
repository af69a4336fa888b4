// The software extended arithmetic beside the x87 unit: each operation over
// the same 256 ordinary operands, once on the unit (long double and the
// instructions of x87.h) and once in software, the transcendentals as x87.h
// composes them; the transcendentals also on their accurate path alone
// (the 128-bit series, without the fast approximation in front). After the
// runs, a table of software time / unit time per operation.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "real48.h"
#include "soft_extended.h"
#include "soft_transcendental.h"
#include "x87.h"

namespace {

using fg::soft::SoftExtended;

// Each FG_PAIR line turns two expressions into the benchmarks op/unit and op/software, and
// FG_ACCURATE adds op/accurate; they run through overOperands on the one operand set that
// operands() builds. RatioReporter keeps their CPU times under these names while the library
// prints them, and main then joins the names by their common prefix into rows. The suffixes thus
// tie the macros to the table: one changed in a macro alone loses its rows or cells.
constexpr int kOperands = 256;

struct Operands {
    std::array<long double, kOperands> a{}, b{}, c{};
    std::array<SoftExtended, kOperands> softA{}, softB{}, softC{};
};

// Copies the bits and converts nothing, so both sides of a pair compute on the same value. This
// needs the 80-bit long double of x86: eight bytes of significand, then two of sign and exponent.
// 1.0L gives the significand 0x8000000000000000 and the signExponent 0x3FFF.
SoftExtended softOf(long double x) {
    SoftExtended s;
    std::memcpy(&s.significand, &x, 8);
    std::memcpy(&s.signExponent, reinterpret_cast<const char*>(&x) + 8, 2);
    return s;
}

// Magnitudes as the diagrams meet them: 10^−3 … 10^6, both signs.
const Operands& operands() {
    // Built on the first call and shared from then on; the benchmarks fetch it before their timed
    // loop, so drawing the numbers isn't measured.
    static const Operands o = [] {
        Operands r;
        // The fixed seed repeats the same operands from run to run, which keeps their timings
        // comparable.
        std::mt19937_64 random(20261216);
        std::uniform_real_distribution<double> exponent(-3.0, 6.0);
        std::uniform_real_distribution<double> angle(-12.0, 12.0);
        for (int i = 0; i < kOperands; ++i) {
            const long double x = std::pow(10.0L, exponent(random)) * (random() & 1 ? -1 : 1);
            // b stays positive because sqrt and ln take it, and its bound of about 10^6 fits the
            // 32-bit conversions. The factor adds 0 to 7 steps of 2^−60, each eight units in the
            // last place at 1, finer than a double could hold.
            const long double y = std::pow(10.0L, exponent(random)) * (1.0L + 0x1p-60L * (random() & 7));
            r.a[i] = x;
            r.b[i] = y;
            r.softA[i] = softOf(x);
            r.softB[i] = softOf(y);
            r.c[i] = angle(random);
            r.softC[i] = softOf(r.c[i]);
        }
        return r;
    }();
    return o;
}

// Calls f once per operand index, so one benchmark iteration stands for 256 operations; the
// table's times are per 256 for that reason, while SetItemsProcessed gives the library the count
// of single operations.
template <typename F>
void overOperands(benchmark::State& state, F&& f) {
    // Both states are reset whichever side is timed, so a benchmark doesn't start from what the
    // one before it left.
    fg::x87::resetToStartState();
    fg::soft::resetToStartState();
    for (auto _ : state)
        for (int i = 0; i < kOperands; ++i)
            f(i);
    state.SetItemsProcessed(state.iterations() * kOperands);
    // The unit is shared with whatever runs next, the library's own code included, so it is reset
    // here too; the software state gets its reset at the next call.
    fg::x87::resetToStartState();
}

// The expressions are pasted into the lambdas, where a, b and c are long doubles on the unit side
// and SoftExtended in software; an expression may leave some unused. For add this gives addOnUnit,
// registered as add/unit. A comma in an argument must stand inside parentheses, or the
// preprocessor splits the argument there.
#define FG_PAIR(name, unitExpr, softExpr)                                               \
    void name##OnUnit(benchmark::State& state) {                                        \
        const Operands& o = operands();                                                 \
        overOperands(state, [&](int i) {                                                \
            [[maybe_unused]] const long double a = o.a[i], b = o.b[i], c = o.c[i];      \
            auto r = unitExpr;                                                          \
            benchmark::DoNotOptimize(r);                                                \
        });                                                                             \
    }                                                                                   \
    void name##InSoftware(benchmark::State& state) {                                    \
        const Operands& o = operands();                                                 \
        overOperands(state, [&](int i) {                                                \
            [[maybe_unused]] const SoftExtended a = o.softA[i], b = o.softB[i],         \
                                                c = o.softC[i];                             \
            auto r = softExpr;                                                          \
            benchmark::DoNotOptimize(r);                                                \
        });                                                                             \
    }                                                                                   \
    BENCHMARK(name##OnUnit)->Name(#name "/unit");                                       \
    BENCHMARK(name##InSoftware)->Name(#name "/software");

FG_PAIR(add, a + b, fg::soft::add(a, b))
FG_PAIR(sub, a - b, fg::soft::sub(a, b))
FG_PAIR(mul, a * b, fg::soft::mul(a, b))
FG_PAIR(div, a / b, fg::soft::div(a, b))
FG_PAIR(sqrt, fg::x87::sqrt(b), fg::soft::sqrt(b))
FG_PAIR(compare, a < b, fg::soft::compareSignalling(a, b) == fg::soft::Ordering::Less)
FG_PAIR(roundToInt32, fg::x87::roundToInt32(b), fg::soft::toInt32(b))
FG_PAIR(truncToInt32, fg::x87::truncToInt32(b), fg::soft::truncToInt32(b))
FG_PAIR(toDouble, fg::x87::toDouble(a), fg::soft::toDouble(a))
FG_PAIR(real48Store,
        [&] {
            // The store writes into its second argument, so a lambda called on the spot makes it a
            // single expression with a value, as the macro needs.
            fg::Real48 r;
            fg::StoreWithoutFaultCheck(a, r);
            return r;
        }(),
        [&] {
            std::uint64_t r = 0;
            fg::soft::roundToReal48(a, r);
            return r;
        }())

// The transcendentals: a, b as above, c an angle or exponent in [−12, 12].
FG_PAIR(arctan, fg::x87::unit::arctan(a), fg::soft::arctan(a))
FG_PAIR(ln, fg::x87::unit::ln(b), fg::soft::ln(b))
FG_PAIR(exp, fg::x87::unit::exp(c), fg::soft::exp(c))
FG_PAIR(sin, fg::x87::unit::sin(c), fg::soft::sin(c))
FG_PAIR(cos, fg::x87::unit::cos(c), fg::soft::cos(c))

SoftExtended accurateExp(SoftExtended x) {
    using namespace fg::soft;
    // e^x is 2^t with t = x·log2 e. The whole part goes to scale, the rest, at most a half when
    // rounding to nearest, to accurateExp2m1, which leaves out the 1 added back here. For x = 3, t
    // ≈ 4.328: 2^0.328 ≈ 1.255, times 2^4 ≈ 20.09.
    const SoftExtended t = mul(x, log2e());
    const SoftExtended whole = roundToIntegral(t);
    return scale(add(detail::accurateExp2m1(sub(t, whole)), fromInt32(1)), whole);
}

// The name must match one given to FG_PAIR: the table starts from the /unit entry, and without it
// the accurate time has no row.
#define FG_ACCURATE(name, softExpr)                                                     \
    void name##Accurate(benchmark::State& state) {                                      \
        const Operands& o = operands();                                                 \
        overOperands(state, [&](int i) {                                                \
            [[maybe_unused]] const SoftExtended a = o.softA[i], b = o.softB[i],         \
                                                c = o.softC[i];                             \
            auto r = softExpr;                                                          \
            benchmark::DoNotOptimize(r);                                                \
        });                                                                             \
    }                                                                                   \
    BENCHMARK(name##Accurate)->Name(#name "/accurate");

// arctan a is the two-argument form with 1 as its second operand, and ln b is ln 2 · log2 b.
FG_ACCURATE(arctan, fg::soft::detail::accurateAtan2(a, fg::soft::fromInt32(1)))
FG_ACCURATE(ln, fg::soft::detail::accurateYl2x(fg::soft::ln2(), b))
FG_ACCURATE(exp, accurateExp(c))
FG_ACCURATE(sin, fg::soft::detail::accurateSin(c))
FG_ACCURATE(cos, fg::soft::detail::accurateCos(c))

// Keeps each benchmark's CPU time per item for the table of ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The map's sorted order is also the order of the table's rows.
    std::map<std::string, double> cpuTime;

    // Aggregates such as means are not kept, and of several repetitions under one name the last
    // one stays. The base class still gets every run, so the usual console output appears as well.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                cpuTime[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has taken the flags it knows out of argv; anything left over ends the program
    // before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n| operation | unit (ns per %d) | software (ns per %d) | software / unit "
                "| accurate path alone (ns per %d) | accurate / unit | accurate / software |\n"
                "|---|---|---|---|---|---|---|\n",
                kOperands, kOperands, kOperands);
    // Only /unit entries open a row: add/unit gives the op add, which then looks up add/software.
    // A filter on the command line can leave out either one, and the operation is skipped.
    for (const auto& [name, unit] : reporter.cpuTime) {
        const auto slash = name.rfind("/unit");
        if (slash == std::string::npos)
            continue;
        const std::string op = name.substr(0, slash);
        const auto software = reporter.cpuTime.find(op + "/software");
        if (software == reporter.cpuTime.end())
            continue;
        std::printf("| %s | %.1f | %.1f | %.1f |", op.c_str(), unit, software->second,
                    software->second / unit);
        // Operations such as add have no accurate run; three empty cells keep their rows at seven
        // columns.
        const auto accurate = reporter.cpuTime.find(op + "/accurate");
        if (accurate == reporter.cpuTime.end())
            std::printf(" | | |\n");
        else
            std::printf(" %.1f | %.1f | %.1f |\n", accurate->second, accurate->second / unit,
                        accurate->second / software->second);
    }
    return 0;
}
