#include "print/pdf/SchedulePdf.h"

#include "platform/AtomicFile.h"
#include "print/pdf/SchedulePainter.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QPdfWriter>

#include <cstdio>
#include <cstring>
#include <system_error>

namespace morvik {

struct TOffscreenPainting::App {
    // Qt keeps the references it is handed for the application's life.
    int argc = 3;
    char name[14] = "morvik-export";
    char option[10] = "-platform";
    char platform[10] = "offscreen";
    char* argv[4] = {name, option, platform, nullptr};
    QGuiApplication app{argc, argv};
};

namespace {

// Qt's notes while its application object starts (a runtime folder it had to choose, a session bus it did
// not find) concern windows the batch run never opens; they would only clutter the run's messages.
void startupNotes(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

TOffscreenPainting::TOffscreenPainting() {
    if (QCoreApplication::instance()) return;
    // The command line's platform outranks QT_QPA_PLATFORM: a batch run never opens a window on a display
    // it happens to find.
    const QtMessageHandler before = qInstallMessageHandler(startupNotes);
    app_ = std::make_unique<App>();
    qInstallMessageHandler(before);
}

TOffscreenPainting::~TOffscreenPainting() = default;

std::string WriteSchedulePdf(const TPrintBook& book, const std::string& file) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return "PDFファイルを作成できる環境がありません。";
    if (book.Pages.empty()) return "印刷する明細がありません。";
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("morvik-rendo"));
        writer.setTitle(QString::fromStdString(book.Header.Company + " 減価償却資産の明細書"));
        SetSchedulePageLayout(writer, book);
        if (!PaintScheduleBook(writer, book)) return "PDFファイルを作成できませんでした。";
    }
    try {
        platform::writeFileAtomically(
            file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const platform::AtomicFileError& e) {
        switch (e.kind()) {
        case platform::AtomicFileError::Kind::MissingFolder:
            return "保存先のフォルダが見つかりません。\r" + e.path();
        case platform::AtomicFileError::Kind::FolderNotWritable:
        case platform::AtomicFileError::Kind::ReadOnlyFile:
            return "保存先に書き込めません。\r" + e.path();
        case platform::AtomicFileError::Kind::IsFolder:
        case platform::AtomicFileError::Kind::NotRegular:
        case platform::AtomicFileError::Kind::IsLink:
            return "保存先はファイルではありません。\r" + e.path();
        case platform::AtomicFileError::Kind::Io:
            break;
        }
        return "PDFファイルを書き込めませんでした。\r" + e.path() + "\r" +
               std::system_category().message(e.systemError());
    } catch (const std::exception& e) {
        return std::string("PDFファイルを書き込めませんでした。\r") + e.what();
    }
    return {};
}

} // namespace morvik
