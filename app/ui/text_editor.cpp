/*
 * Opens a file for editing, either with the desktop's registered handler or, failing that, in a
 * plain-text window of the program's own. DecodeTextFile turns the file's bytes into '\n'-joined
 * text and records each line's own ending and whether the file starts with a byte-order mark.
 * EncodeTextFile reverses that on save, so lines the user left alone keep their endings. The
 * window passes the decoded text to its QPlainTextEdit and keeps only the endings and code page in
 * file_. A close prompts through OfferToSave once, from CloseWindow or from closeEvent, with
 * asked_ telling closeEvent that CloseWindow has already asked.
 */
#include "app/ui/text_editor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QMenuBar>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTextDocument>
#include <QUrl>

#include "platform/docview/dialog.h"
#include "platform/docview/qtext.h"
#include "platform/files/atomic_file.h"
#include "platform/files/log_name_lock.h"
#include "platform/profile/profile.h"
#include "platform/text/codepage.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"

namespace qv {
namespace {

constexpr unsigned kStrCannotOpen = 32408;  // "Can't open file %s."
constexpr unsigned kStrSaveChanges = 32290;
constexpr unsigned kStrNotSaved = 34100;
constexpr char kNewLineEnd[] = "\r\n";

// QDesktopServices only reports whether xdg-open could be started, not
// whether the desktop has a handler for the file's type; with none, xdg-open
// fails in the background and the user would see nothing. So the handler is
// looked up first, and without one the caller opens its own editor.
bool DesktopHasHandler(const QString& file) {
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgMime.isEmpty()) return false;
  const QString type = QMimeDatabase().mimeTypeForFile(file).name();
  QProcess query;
  query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type});
  // A query that hangs past three seconds is killed and reaped briefly, so QProcess is not
  // destroyed while still running; it counts as no handler.
  if (!query.waitForFinished(3000)) {
    query.kill();
    query.waitForFinished(1000);
    return false;
  }
  // A handler exists only when xdg-mime exits normally with code 0 and prints a non-blank name.
  return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
         !query.readAllStandardOutput().trimmed().isEmpty();
}

bool DefaultDesktopOpener(const std::string& path) {
  const QString file = QFileName(path);
  // openUrl is tried only after a handler was found, because of the short-circuit.
  return DesktopHasHandler(file) && QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

DesktopOpener& Opener() {
  // A function-local static holds the current opener, set to the default on first use.
  static DesktopOpener opener = DefaultDesktopOpener;
  return opener;
}

}  // namespace

DesktopOpener SetDesktopOpener(DesktopOpener opener) {
  DesktopOpener previous = Opener();
  // A null opener puts the default back.
  Opener() = opener ? std::move(opener) : DesktopOpener(DefaultDesktopOpener);
  return previous;
}

bool OpenWithDesktop(const std::string& path) {
  return Opener()(path);
}

TextFileLines DecodeTextFile(std::string_view bytes) {
  TextFileLines out;
  out.byteOrderMark = bytes.substr(0, 3) == "\xEF\xBB\xBF";
  const std::string text = ProfileText(bytes, &out.codePage);
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      line += c;
      continue;
    }
    // A CR directly followed by LF is one ending and both characters are consumed. For example,
    // "a\r\nb\rc" gives text "a\nb\nc" and endings {"\r\n", "\r"}. "\n\r" gives two endings.
    const bool crlf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    out.endings.push_back(crlf ? "\r\n" : std::string(1, c));
    if (crlf) ++i;
    out.text += QStr(line);
    out.text += QLatin1Char('\n');
    line.clear();
  }
  // The last line has no ending. So the text always holds exactly as many '\n' as there are
  // endings, and a file ending in a line break yields an empty last line.
  out.text += QStr(line);
  return out;
}

std::string EncodeTextFile(const QString& text, const TextFileLines& file) {
  const std::vector<std::string>& endings = file.endings;
  // With endings {"\n"} and text "a\nb\nc", both breaks become "\n". With no endings recorded, the
  // result is "a\r\nb\r\nc". The last line never gets an ending.
  const std::string added = endings.empty() ? kNewLineEnd : endings.front();
  const QStringList lines = text.split(QLatin1Char('\n'));
  std::string out = file.byteOrderMark ? "\xEF\xBB\xBF" : "";
  for (qsizetype i = 0; i < lines.size(); ++i) {
    out += TextToCodePage(StdStr(lines[i]), file.codePage);
    if (i + 1 < lines.size()) out += static_cast<size_t>(i) < endings.size() ? endings[static_cast<size_t>(i)] : added;
  }
  return out;
}

TextEditorWindow::TextEditorWindow(std::string path, TextFileLines lines, QWidget* parent)
    : QMainWindow(parent, Qt::Window),
      path_(std::move(path)),
      file_(std::move(lines)),
      editor_(new QPlainTextEdit(this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("TextEditor"));
  setWindowTitle(QFileName(path_) + QStringLiteral("[*]"));
  editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor_->setPlainText(file_.text);
  // After this point the editor holds the only copy of the text; file_ keeps just the endings,
  // code page and mark.
  file_.text.clear();
  // Loading the text must not count as an edit, or every window would prompt on close.
  editor_->document()->setModified(false);
  setCentralWidget(editor_);
  // Drives the "[*]" placeholder in the title.
  connect(editor_->document(), &QTextDocument::modificationChanged, this, &QWidget::setWindowModified);
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("&Save"), QKeySequence::Save, this, [this] { Save(); });
  file->addSeparator();
  file->addAction(QStringLiteral("&Close"), QKeySequence::Close, this, &QWidget::close);
  resize(640, 560);
}

TextEditorWindow* TextEditorWindow::Open(const std::string& path, QWidget* parent) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    ShowMessageText(kStrCannotOpen, TextNaming(kStrCannotOpen, path), MB_OK | MB_ICONSTOP);
    return nullptr;
  }
  auto* window = new TextEditorWindow(path, DecodeTextFile(bytes), parent);
  window->show();
  return window;
}

bool TextEditorWindow::Save() {
  // The raw text keeps non-breaking spaces (the plain text turns them into
  // blanks); its paragraph separators are the line breaks.
  QString text = editor_->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
  // Characters the file's code page cannot hold would be written as '?':
  // the user hears of them first, and the file stays as it was.
  if (const std::string missing = UnstorableMessage(text, file_.codePage); !missing.empty()) {
    ShowMessageBox(missing, {}, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // A log's file (its header opened here) is written only by the holder of
  // the log's name: not over a log another program records.
  LogNameLock name;
  // Returns false without writing when the claim fails.
  if (!ClaimChosenFile(&name, path_)) return false;
  const std::string bytes = EncodeTextFile(text, file_);
  if (!WriteFileAtomically(path_, bytes)) {
    ShowMessageText(kStrNotSaved, TextNaming(kStrNotSaved, path_), MB_OK | MB_ICONSTOP);
    return false;
  }
  // The endings are taken from the bytes just written, so lines added in this save keep the ending
  // they were given.
  file_.endings = DecodeTextFile(bytes).endings;
  editor_->document()->setModified(false);
  return true;
}

bool TextEditorWindow::OfferToSave(bool mayStay) {
  if (!editor_->document()->isModified()) return true;
  const int answer = ShowMessageId(kStrSaveChanges, (mayStay ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONQUESTION);
  // If the save fails after Yes, the window stays when it may stay; otherwise it closes and the
  // changes are lost.
  if (answer == IDYES && !Save()) return !mayStay;
  // Only Cancel keeps the window open, and only when mayStay is set. No closes without saving.
  return answer != IDCANCEL || !mayStay;
}

bool TextEditorWindow::CloseWindow(bool mayStay) {
  if (!OfferToSave(mayStay)) return false;
  // Set only around close(), so closeEvent skips the second prompt while a later close from the
  // title bar still asks.
  asked_ = true;
  const bool closed = close();
  asked_ = false;
  return closed;
}

void TextEditorWindow::closeEvent(QCloseEvent* event) {
  if (!asked_ && !OfferToSave(true)) {
    event->ignore();
    return;
  }
  event->accept();
}

bool CloseTextEditorWindows(bool mayStay) {
  // The windows are collected first. QPointer turns null for any window destroyed while the others
  // are being closed.
  std::vector<QPointer<TextEditorWindow>> windows;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* editor = qobject_cast<TextEditorWindow*>(w); editor && editor->isVisible()) windows.emplace_back(editor);
  for (const QPointer<TextEditorWindow>& w : windows)
    if (w && !w->CloseWindow(mayStay) && mayStay) return false;
  return true;
}

TextEditorWindow* EditTextFile(const std::string& path, QWidget* parent) {
  // Returns null when the desktop took the file.
  if (OpenWithDesktop(path)) return nullptr;
  return TextEditorWindow::Open(path, parent);
}

}  // namespace qv
