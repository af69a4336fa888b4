// The chain-file commands: the ticked elements and the eleven field texts
// saved as a chain file (Ctrl+S) and opened again (Ctrl+O, or a file dropped
// on the window).
#include "form1.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QShortcut>

#include <optional>

#include "batch_file.h"
#include "file_dialog.h"
#include "output_files.h"

void TForm1::bindChainFileCommands() {
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this, [this] {
        const QString path = m_fileDialog({true, QStringLiteral("Kette speichern unter"),
                                           {kCsvFilter}, QStringLiteral("kette.csv")});
        // An empty path means the user cancelled, so nothing is written.
        if (!path.isEmpty())
            SaveChainFile(path);
    });
    connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this, [this] {
        const QString path =
            m_fileDialog({false, QStringLiteral("Kette öffnen"), {kCsvFilter}, QString()});
        if (!path.isEmpty())
            OpenChainFile(path);
    });
    setAcceptDrops(true);
}

// Saves what the fields and boxes hold now, which may differ from what was last drawn. A failed
// write ends in the error box through runGuarded.
void TForm1::SaveChainFile(const QString& path) {
    runGuarded([this, &path] {
        fg::FieldTexts texts;
        for (int step = 0; step < fg::kParamCount; ++step)
            texts[std::size_t(step)] = m_fieldOfStep[std::size_t(step)]->text().toStdString();
        fg::WriteFilesWhole(
            {{SystemPath(path), fg::ChainFileText(texts, TickedSystems(), m_decimalSeparator)}});
    });
}

// The file is read completely before any control is touched, so a failed read leaves the window as
// it was. In that case runGuarded has already shown the error and `file` is still empty.
bool TForm1::OpenChainFile(const QString& path, bool draw) {
    std::optional<fg::ChainFile> file;
    runGuarded([&file, &path] { file = fg::ReadChainFile(SystemPath(path)); });
    if (!file)
        return false;
    for (int step = 0; step < fg::kParamCount; ++step)
        m_fieldOfStep[std::size_t(step)]->setText(
            QString::fromStdString(file->Texts[std::size_t(step)]));
    // Every box is set, not just the ticked ones, so ticks from the previous chain do not survive.
    for (const auto& [kind, box] : checkBoxes())
        box->setChecked(file->Ticked.Contains(kind));
    if (draw)
        runHandler(&TForm1::ChainFileOpened, this);
    // True means the chain was read into the window; a draw that fails afterwards is reported by
    // runHandler and does not change the result.
    return true;
}

void TForm1::ChainFileOpened(QObject*) {
    ClearDiagrams();
    clickZeichnen();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.front().isLocalFile())
        event->acceptProposedAction();
}

// Tests the same condition as dragEnterEvent again: exactly one URL, and that a local file.
void TForm1::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return;
    event->acceptProposedAction();
    OpenChainFile(urls.front().toLocalFile());
}
