#include "export_job.h"

#include "exceptions.h"
#include "failure_text.h"
#include "margins_report.h"
#include "stability_report.h"
#include "x87.h"

namespace fg {

namespace {

// The window's message of a rejected text, "'TEXT' ist kein gültiger
// Fließkommawert", with the text quoted as every message of the exporter
// quotes one: on one line, cut to a readable length.
std::string RejectedTextMessage(const std::string& message) {
    constexpr std::string_view kTail = "' ist kein gültiger Fließkommawert";
    if (message.size() < kTail.size() + 1 || !message.starts_with('\'') ||
        !message.ends_with(kTail))
        return message;
    const std::string_view text =
        std::string_view(message).substr(1, message.size() - kTail.size() - 1);
    return Quoted(text) + std::string(kTail.substr(1));
}

// What a draw that failed after the texts leaves to report: its German
// message, and the margins and the closed loop when they were asked for and
// the texts stored. A job that asks for the reports alone has asked for no
// diagram, so a diagram's failure is none of its business.
ChainOutcome DrawFailed(const ChainJob& job, std::string_view decimalSeparator,
                        std::string message) {
    if (!job.WantsReports())
        return {ExitStatus::Failed, std::move(message)};
    std::optional<StabilityMargins> margins;
    try {
        margins = MarginsWithoutDiagrams(job, decimalSeparator);
        if (margins)
            WriteStandardOutput((job.Margins ? MarginsReport(*margins) : std::string()) +
                                (job.Stability ? StabilityWithoutDiagrams(job, decimalSeparator)
                                               : std::string()));
    } catch (const OutputFailure& failure) {
        return {ExitStatus::CannotWrite, failure.what()};
    } catch (const std::bad_alloc&) {
        return {ExitStatus::Failed, kOutOfMemoryMessage};
    }
    if (margins && !job.WantsImages() && !job.WantsCsv())
        return {};
    return {ExitStatus::Failed, std::move(message)};
}

}  // namespace

std::optional<StabilityMargins> MarginsWithoutDiagrams(const ChainJob& job,
                                                       std::string_view decimalSeparator) {
    TSystemParams params{};
    try {
        StoreParams(params, job.Texts, decimalSeparator);
    } catch (const Exception&) {
        x87::resetToStartState();
        return std::nullopt;
    }
    const StabilityMargins margins = ComputeMargins(job.Ticked, params);
    x87::resetToStartState();
    return margins;
}

std::string StabilityWithoutDiagrams(const ChainJob& job, std::string_view decimalSeparator) {
    TSystemParams params{};
    try {
        StoreParams(params, job.Texts, decimalSeparator);
    } catch (const Exception&) {
        x87::resetToStartState();
        return {};
    }
    std::string report = StabilityReport(job.Ticked, params);
    x87::resetToStartState();
    return report;
}

ChainOutcome ExportChain(ChainExporter& exporter, const ChainJob& job,
                         std::string_view decimalSeparator) {
    ChainProducts products;
    try {
        products = exporter.Render(job, decimalSeparator);
    } catch (const EConvertError& failure) {
        return {ExitStatus::Failed, RejectedTextMessage(failure.Message())};
    } catch (const Exception& failure) {
        return DrawFailed(job, decimalSeparator, failure.Message());
    } catch (const UsageError& failure) {
        return {ExitStatus::Usage, failure.what()};
    } catch (const std::bad_alloc&) {
        ChainOutcome outcome = DrawFailed(job, decimalSeparator, kOutOfMemoryMessage);
        outcome.OutOfMemory = outcome.Status != ExitStatus::Done;
        return outcome;
    } catch (...) {
        return {ExitStatus::Failed, kUnknownFailureMessage};
    }
    try {
        WriteFilesWhole(products.Files, products.StandardOutput);
    } catch (const OutputFailure& failure) {
        return {ExitStatus::CannotWrite, failure.what()};
    }
    // the outputs of the pages that could be drawn are written; the others
    // are reported with the failure that kept them
    if (products.Failure)
        return {ExitStatus::Failed, FailureText(products.Failure)};
    return {};
}

}  // namespace fg
