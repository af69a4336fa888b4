// The engine behind the web page (web/engine.js): the window's commands on
// its five pages, without Qt. "Zeichnen" and "Löschen" run the notebook's
// draw command (diagrams/notebook.h) on pixel surfaces of the window's box
// sizes; a failure becomes the window's message box text and title
// (files/failure_text.h); the readouts are the diagrams' readout texts
// (diagrams/readout_text.h) of the chain each page was drawn from; the
// images and values are the exporter's files for that chain, and chain
// files are the window's (files/batch_file.h).
//
// Everything here runs on the page's one thread, one call at a time.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch_file.h"
#include "canvas_glyphs.h"
#include "chain_job.h"
#include "diagram_files.h"
#include "failure_text.h"
#include "fields.h"
#include "notebook.h"
#include "pixel_surface.h"
#include "readout_text.h"
#include "stability.h"
#include "verdict_note.h"
#include "x87.h"

namespace {

using emscripten::val;

// The box's title over every message: the window's, which it takes from
// its executable's name ("frequenzgang").
constexpr std::string_view kMessageTitle = "Frequenzgang";

// The notebook's pages as the window has them: captions and box sizes.
constexpr std::array<std::string_view, fg::kNotebookPageCount> kPageCaptions = {
    "Bode-Diagramm", "Ortskurve", "Phasengang", "Sprungantwort", "Wurzelortskurve"};
constexpr std::array<fg::BoxSize, fg::kNotebookPageCount> kPageSizes = {
    fg::kBodeBoxSize, fg::kNyquistBoxSize, fg::kPhaseBoxSize, fg::kStepBoxSize, fg::kWokBoxSize};
// The colour of a page around its picture, as the page's style paints it
// and the window's palette has it.
constexpr fg::TColor kPageColor = 0xEFEFEF;

val bytesView(const std::string& bytes) {
    return val(emscripten::typed_memory_view(bytes.size(),
                                             reinterpret_cast<const std::uint8_t*>(bytes.data())));
}

val failureOf(const std::exception_ptr& failure) {
    val result = val::object();
    result.set("error", fg::ErrorBoxText(fg::FailureText(failure)));
    result.set("title", std::string(kMessageTitle));
    return result;
}

fg::FieldTexts fieldTextsOf(const val& texts) {
    fg::FieldTexts fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i] = texts[i].as<std::string>();
    return fields;
}

val textsOf(const fg::FieldTexts& texts) {
    val array = val::array();
    for (const std::string& text : texts)
        array.call<void>("push", text);
    return array;
}

// Bit k stands for TSystemKind(k), in the order of the window's groups.
fg::TSystemSet tickedOf(int mask) {
    fg::TSystemSet ticked;
    for (int kind = 0; kind < fg::kSystemKindCount; ++kind)
        if (mask & (1 << kind))
            ticked.Include(fg::TSystemKind(kind));
    return ticked;
}

int maskOf(fg::TSystemSet ticked) {
    int mask = 0;
    for (int kind = 0; kind < fg::kSystemKindCount; ++kind)
        if (ticked.Contains(fg::TSystemKind(kind)))
            mask |= 1 << kind;
    return mask;
}

class Engine {
public:
    Engine() {
        for (std::size_t i = 0; i < m_pages.size(); ++i)
            m_pages[i] = std::make_unique<Page>(kPageSizes[i]);
    }

    int pageCount() const { return int(fg::kNotebookPageCount); }
    std::string pageName(int page) const { return std::string(kPageCaptions.at(std::size_t(page))); }
    int pageWidth(int page) const { return kPageSizes.at(std::size_t(page)).Width; }
    int pageHeight(int page) const { return kPageSizes.at(std::size_t(page)).Height; }

    // "Zeichnen", as the window's ZeichnenClick runs under its handler.
    val draw(const val& texts, int ticks, const std::string& separator, bool bodeElements,
             bool bodeAsymptotes, bool phaseElements, bool phaseAsymptotes, bool stepOpen,
             bool stepClosed) {
        return drawFront(texts, ticks, separator, bodeElements, bodeAsymptotes, phaseElements,
                         phaseAsymptotes, stepOpen, stepClosed, int(fg::kNotebookPageCount));
    }

    // "Zeichnen" with the pages after the Ortskurve other than `front` held
    // back (fg::Notebook::DrawFront) until drawWaiting draws them or
    // anything reads them; a `front` past the pages holds nothing back.
    val drawFront(const val& texts, int ticks, const std::string& separator, bool bodeElements,
                  bool bodeAsymptotes, bool phaseElements, bool phaseAsymptotes, bool stepOpen,
                  bool stepClosed, int front) {
        fg::x87::resetToStartState();
        const fg::DrawnChain chain{fieldTextsOf(texts),
                                   tickedOf(ticks),
                                   separator,
                                   {bodeElements, bodeAsymptotes},
                                   {phaseElements, phaseAsymptotes},
                                   {stepOpen, stepClosed}};
        m_separator = separator;
        fg::NotebookReach reach;
        val result = val::object();
        try {
            m_notebook.DrawFront(
                m_params,
                {chain.Texts, chain.Ticked, chain.DecimalSeparator, chain.BodeOverlays,
                 chain.PhaseOverlays, chain.StepPageLoops},
                surfaces(), reach, std::size_t(front));
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            drawn(reach, chain);
            result.set("ok", false);
            result.set("message", fg::ErrorBoxText(fg::FailureText(failure)));
            result.set("title", std::string(kMessageTitle));
            return result;
        }
        drawn(reach, chain);
        result.set("ok", true);
        return result;
    }

    bool waiting(int page) const { return m_notebook.Waiting(std::size_t(page)); }
    void drawWaiting(int page) { m_notebook.DrawWaiting(std::size_t(page)); }

    // "Löschen".
    void clear() {
        m_notebook.DrawAllWaiting();
        fg::x87::resetToStartState();
        fg::ClearNotebook(surfaces());
        for (std::size_t i = 0; i < m_pages.size(); ++i) {
            m_pages[i]->Painted = true;
            m_shown[i].reset();
        }
    }

    // A page comes to the front of the notebook, as it does in the window.
    void pageToFront(int page) {
        m_notebook.DrawWaiting(std::size_t(page));
        fg::BringPageToFront(m_pages.at(std::size_t(page))->Surface, kPageColor);
    }

    val pixels(int page) {
        m_notebook.DrawWaiting(std::size_t(page));
        const Page& shown = *m_pages.at(std::size_t(page));
        if (!shown.Painted)
            return val::null();
        // the pixels as they are, 0xAARRGGBB: engine.js turns them into the
        // canvas's bytes while it copies them out
        return val(emscripten::typed_memory_view(shown.Image.Pixels.size(),
                                                 shown.Image.Pixels.data()));
    }

    val readout(int page, double x, double y) {
        const std::size_t index = std::size_t(page);
        m_notebook.DrawWaiting(index);
        const ShownChain* shown = index < m_shown.size() && m_shown[index] ? &*m_shown[index] : nullptr;
        if (!shown)
            return val::null();
        std::optional<fg::ReadoutText> text;
        switch (index) {
        case 0:
            text = fg::BodeReadoutText(shown->Chain.Ticked, shown->Params, pageWidth(0), x,
                                       m_separator);
            break;
        case 1: text = fg::NyquistReadoutText(m_notebook.ShownLocus(), x, y, m_separator); break;
        case 2:
            if (const auto omega = fg::BodeFrequencyAt(x, pageWidth(2)))
                text = fg::PhaseReadoutText(shown->Chain.Ticked, shown->Params, *omega,
                                            m_separator);
            break;
        case 3: text = fg::StepReadoutTextAt(m_notebook.ShownStep(), x, y, m_separator); break;
        case 4: text = fg::RootLocusReadoutText(m_notebook.ShownRootLocus(), x, y, m_separator); break;
        }
        if (!text)
            return val::null();
        val lines = val::array();
        for (const std::string& line : text->Lines)
            lines.call<void>("push", line);
        val result = val::object();
        result.set("lines", lines);
        if (text->Marked) {
            val marker = val::object();
            marker.set("x", text->Marked->X);
            marker.set("y", text->Marked->Y);
            result.set("marker", marker);
        } else {
            result.set("marker", val::null());
        }
        return result;
    }

    // The closed loop's verdict over the Ortskurve, while its picture is
    // whole, and its box, placed as the window places it; the text measured
    // in the canvas font, the window's face at the window's size.
    // The verdict is the last completed draw's, which a whole Ortskurve
    // always comes from; the notebook works it out when first asked.
    val verdict() {
        if (!m_shown[1])
            return val::null();
        const std::string text = fg::VerdictText(m_notebook.Verdict());
        if (text.empty())
            return val::null();
        const fg::NoteBox place =
            fg::VerdictNotePlace(m_notebook.ShownLocus(), pageWidth(1), pageHeight(1),
                                 fg::CarriedTextAdvance(text), fg::CarriedFontHeight());
        val result = val::object();
        result.set("text", text);
        result.set("x", place.X);
        result.set("y", place.Y);
        result.set("width", place.Width);
        result.set("height", place.Height);
        return result;
    }

    val imageFile(int page, const std::string& format) {
        const bool svg = format == "svg";
        return file(page, svg ? ".svg" : ".png", svg ? "image/svg+xml" : "image/png",
                    [&](const fg::DrawnChain& chain, fg::DiagramPage diagram, fg::BoxSize size) {
                        return fg::DiagramImage(diagram, chain, size,
                                                svg ? fg::ImageFormat::Svg : fg::ImageFormat::Png,
                                                fg::PixelRasterFactory());
                    });
    }

    val valuesFile(int page) {
        return file(page, ".csv", "text/csv",
                    [](const fg::DrawnChain& chain, fg::DiagramPage diagram, fg::BoxSize size) {
                        return fg::DiagramValues(diagram, chain, size,
                                                 fg::PixelRasterFactory());
                    });
    }

    val saveChain(const val& texts, int ticks, const std::string& separator) {
        try {
            m_file = fg::ChainFileText(fieldTextsOf(texts), tickedOf(ticks), separator);
        } catch (...) {
            return failureOf(std::current_exception());
        }
        return fileResult("kette.csv", "text/csv");
    }

    val openChain(const val& bytes, const std::string& name) {
        std::string text = bytes.as<std::string>();
        try {
            const fg::ChainFile chain = fg::ReadChainFileText(std::move(text), name);
            val result = val::object();
            result.set("texts", textsOf(chain.Texts));
            result.set("ticks", maskOf(chain.Ticked));
            return result;
        } catch (...) {
            return failureOf(std::current_exception());
        }
    }

    val defaults() const {
        val result = val::object();
        result.set("texts", textsOf(fg::DefaultFieldTexts()));
        result.set("ticks", maskOf(fg::kWindowChain));
        return result;
    }

private:
    struct Page {
        explicit Page(fg::BoxSize size)
            : Image(fg::MakePixelImage(size.Width, size.Height)), Surface(Image) {}
        fg::PixelImage Image;
        fg::PixelSurface Surface;
        bool Painted = false;  // by a draw or a clear: the box shows it from then on
    };
    // What a whole picture was drawn from, for its readout and files.
    struct ShownChain {
        fg::DrawnChain Chain;
        fg::TSystemParams Params{};
    };

    fg::NotebookPages surfaces() {
        fg::NotebookPages pages{};
        for (std::size_t i = 0; i < pages.size(); ++i)
            pages[i] = &m_pages[i]->Surface;
        return pages;
    }

    // After a draw: the pages drawn whole keep the chain, the failed ones
    // have none, the untouched ones are as they were.
    void drawn(const fg::NotebookReach& reach, const fg::DrawnChain& chain) {
        for (std::size_t i = 0; i < reach.Pages.size(); ++i) {
            if (reach.Pages[i] == fg::PageOutcome::Untouched)
                continue;
            m_pages[i]->Painted = true;
            if (reach.Pages[i] == fg::PageOutcome::Drawn)
                m_shown[i] = ShownChain{chain, m_params};
            else
                m_shown[i].reset();
        }
    }

    template <class Make>
    val file(int page, std::string_view extension, std::string_view mime, const Make& make) {
        const std::size_t index = std::size_t(page);
        fg::x87::resetToStartState();
        try {
            if (index >= m_shown.size() || !m_shown[index])
                throw fg::UsageError("Das Diagramm „" + std::string(kPageCaptions.at(index)) +
                                     "“ ist nicht gezeichnet");
            m_file = make(m_shown[index]->Chain, fg::DiagramPage(index), kPageSizes[index]);
        } catch (...) {
            return failureOf(std::current_exception());
        }
        return fileResult(std::string(kPageCaptions[index]) + std::string(extension), mime);
    }

    val fileResult(const std::string& name, std::string_view mime) const {
        val result = val::object();
        result.set("name", name);
        result.set("mime", std::string(mime));
        result.set("bytes", bytesView(m_file));
        return result;
    }

    std::array<std::unique_ptr<Page>, fg::kNotebookPageCount> m_pages;
    std::array<std::optional<ShownChain>, fg::kNotebookPageCount> m_shown;
    fg::TSystemParams m_params{};
    std::string m_separator = ".";
    std::string m_file;  // the last file made, until JavaScript has copied it
    // The records the draw command sweeps into, and those the pages show.
    fg::Notebook m_notebook;
};

}  // namespace

EMSCRIPTEN_BINDINGS(fg_web) {
    emscripten::class_<Engine>("Engine")
        .constructor<>()
        .function("pageCount", &Engine::pageCount)
        .function("pageName", &Engine::pageName)
        .function("pageWidth", &Engine::pageWidth)
        .function("pageHeight", &Engine::pageHeight)
        .function("draw", &Engine::draw)
        .function("drawFront", &Engine::drawFront)
        .function("waiting", &Engine::waiting)
        .function("drawWaiting", &Engine::drawWaiting)
        .function("clear", &Engine::clear)
        .function("pageToFront", &Engine::pageToFront)
        .function("pixels", &Engine::pixels)
        .function("readout", &Engine::readout)
        .function("verdict", &Engine::verdict)
        .function("imageFile", &Engine::imageFile)
        .function("valuesFile", &Engine::valuesFile)
        .function("saveChain", &Engine::saveChain)
        .function("openChain", &Engine::openChain)
        .function("defaults", &Engine::defaults);
}
