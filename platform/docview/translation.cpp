/*
 * Installs a Japanese translation: the program's catalogue for widget texts and the string table,
 * and Qt's own catalogue when it is found. InstallJapanese first removes any earlier translation
 * and then loads the program's catalogue. It installs Qt's catalogue, routes string-table lookups
 * through TranslateTableString, and adds an application-wide event filter that translates widgets
 * as they show. RemoveTranslation takes these steps back. A widget text is looked up by its
 * current text, so a text the catalogue lacks stays as it is.
 */
#include "platform/docview/translation.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>
#include <memory>

#include "platform/text/strings.h"

namespace qv {
namespace {

// Only the GUI thread installs or removes; workers may read through
// LoadString while the catalogue stays put.
std::unique_ptr<QTranslator> g_catalogue;
// Qt's catalogue, held only when it loaded; it is never installed without the program's.
std::unique_ptr<QTranslator> g_qtCatalogue;

// Returns the translation of a string-table text, or empty when there is no catalogue, no entry,
// or the translation equals the source.
std::string TranslateTableString(unsigned id, const char* text) {
  const QByteArray number = QByteArray::number(id);
  const QString source = QString::fromUtf8(text);
  // The id goes in as disambiguation, so two table entries with the same English text can
  // translate differently.
  const QString t = g_catalogue ? g_catalogue->translate(kStringsContext, text, number.constData()) : QString();
  if (t.isEmpty() || t == source) return {};
  return t.toStdString();
}

// The display form of a widget's text: translated when the catalogue has it.
QString Translated(const QString& text) {
  const QString& own = text;
  // An empty text is never looked up, and one the catalogue lacks comes back unchanged.
  if (!g_catalogue || own.isEmpty()) return own;
  const QString t = g_catalogue->translate(kUiContext, own.toUtf8().constData());
  return t.isEmpty() ? own : t;
}

// Walks a widget's actions and, through each action's menu, its submenus and their titles;
// separators carry no text.
void TranslateActions(QWidget* w) {
  const auto actions = w->actions();
  for (QAction* a : actions) {
    if (a->isSeparator()) continue;
    const QString text = a->text();
    const QString t = Translated(text);
    if (t != text) a->setText(t);
    if (QMenu* m = a->menu()) {
      const QString title = Translated(m->title());
      if (title != m->title()) m->setTitle(title);
      TranslateActions(m);
    }
  }
}

void TranslateOne(QWidget* w) {
  // Reads a text, translates it and writes it back only when the translation differs.
  const auto apply = [](auto get, auto set) {
    const QString text = get();
    const QString t = Translated(text);
    if (t != text) set(t);
  };
  // Only a window's title is translated.
  if (w->isWindow()) apply([w] { return w->windowTitle(); }, [w](const QString& t) { w->setWindowTitle(t); });
  apply([w] { return w->toolTip(); }, [w](const QString& t) { w->setToolTip(t); });
  apply([w] { return w->statusTip(); }, [w](const QString& t) { w->setStatusTip(t); });
  // The first matching class gives the widget's main text, so a checkbox or radio button goes
  // through the button branch.
  if (auto* l = qobject_cast<QLabel*>(w))
    apply([l] { return l->text(); }, [l](const QString& t) { l->setText(t); });
  else if (auto* b = qobject_cast<QAbstractButton*>(w))
    apply([b] { return b->text(); }, [b](const QString& t) { b->setText(t); });
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    apply([g] { return g->title(); }, [g](const QString& t) { g->setTitle(t); });
  else if (auto* e = qobject_cast<QLineEdit*>(w))
    apply([e] { return e->placeholderText(); }, [e](const QString& t) { e->setPlaceholderText(t); });
  else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
    // Each tab is looked up by its index, as its text stands now.
    for (int i = 0; i < tabs->count(); ++i)
      apply([tabs, i] { return tabs->tabText(i); }, [tabs, i](const QString& t) { tabs->setTabText(i, t); });
  } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
    // Header items may be missing; only those present are translated, columns and then rows.
    for (int i = 0; i < table->columnCount(); ++i)
      if (QTableWidgetItem* item = table->horizontalHeaderItem(i))
        apply([item] { return item->text(); }, [item](const QString& t) { item->setText(t); });
    for (int i = 0; i < table->rowCount(); ++i)
      if (QTableWidgetItem* item = table->verticalHeaderItem(i))
        apply([item] { return item->text(); }, [item](const QString& t) { item->setText(t); });
  } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
    if (QTreeWidgetItem* head = tree->headerItem())
      for (int i = 0; i < head->columnCount(); ++i)
        apply([head, i] { return head->text(i); }, [head, i](const QString& t) { head->setText(i, t); });
  }
  // Runs for every widget, so menus reached through its actions are translated too.
  TranslateActions(w);
}

// Translates each widget as it shows, and a window once more right after it
// has shown: a dialog fills some of its texts while it shows.
class ShowTranslator : public QObject {
 public:
  // Returns false, so the show event still reaches the widget.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      TranslateOne(w);
      if (w->isWindow()) {
        TranslateWidgetTree(w);
        QPointer<QWidget> guard(w);
        // The call is dropped if the window goes before the event loop gets to it: w is the
        // context and guard is checked too.
        QTimer::singleShot(0, w, [guard] {
          if (guard) TranslateWidgetTree(guard);
        });
      }
    }
    return false;
  }
};

// Owned by qApp through its parent, but RemoveTranslation deletes it directly.
ShowTranslator* g_showTranslator = nullptr;

}  // namespace

bool IsJapaneseLocale(const QLocale& locale) {
  return locale.language() == QLocale::Japanese;
}

QString JapaneseCatalogue(const QString& programFolder) {
  return programFolder + QStringLiteral("/translations/quorva_ja.qm");
}

bool InstallJapanese(const QString& catalogueFile) {
  // Clears any earlier install, so translators never stack and a failed load leaves no translation
  // at all.
  RemoveTranslation();
  auto catalogue = std::make_unique<QTranslator>();
  if (!catalogue->load(catalogueFile)) return false;
  g_catalogue = std::move(catalogue);
  QCoreApplication::installTranslator(g_catalogue.get());
  // Qt's own texts (standard buttons, the file dialog) where Qt ships them.
  auto qt = std::make_unique<QTranslator>();
  // A missing Qt catalogue does not fail the install; Qt's texts then stay untranslated.
  if (qt->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    g_qtCatalogue = std::move(qt);
    QCoreApplication::installTranslator(g_qtCatalogue.get());
  }
  SetStringTranslator(&TranslateTableString);
  // The event filter is created once and kept across later installs.
  if (!g_showTranslator) {
    g_showTranslator = new ShowTranslator;
    g_showTranslator->setParent(qApp);
    qApp->installEventFilter(g_showTranslator);
  }
  return true;
}

void RemoveTranslation() {
  // The string-table hook goes before the catalogue it reads is destroyed.
  SetStringTranslator(nullptr);
  if (g_showTranslator) {
    qApp->removeEventFilter(g_showTranslator);
    delete g_showTranslator;
    g_showTranslator = nullptr;
  }
  // Each catalogue leaves Qt's list before it is destroyed.
  if (g_qtCatalogue) QCoreApplication::removeTranslator(g_qtCatalogue.get());
  if (g_catalogue) QCoreApplication::removeTranslator(g_catalogue.get());
  g_qtCatalogue.reset();
  g_catalogue.reset();
}

// True only while the program's catalogue is loaded.
bool JapaneseInstalled() {
  return g_catalogue != nullptr;
}

// Nothing is installed, and false is returned, unless the system locale's language is Japanese.
bool InstallTranslationForLocale(const QString& programFolder) {
  if (!IsJapaneseLocale(QLocale::system())) return false;
  return InstallJapanese(JapaneseCatalogue(programFolder));
}

// Looked up in the same context as widget texts.
QString Tr(const char* english) {
  return Translated(QString::fromUtf8(english));
}

// Translates the root first, then all its descendant widgets; a null root does nothing.
void TranslateWidgetTree(QWidget* root) {
  if (!root) return;
  TranslateOne(root);
  const auto children = root->findChildren<QWidget*>();
  for (QWidget* w : children) TranslateOne(w);
}

}  // namespace qv
