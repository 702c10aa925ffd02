#pragma once
// The workstation speaks Russian: no visible text of a window is an English word. Latin letters are
// allowed only in names (leads, waves, units, products, keys); a word that mixes Latin and Cyrillic
// letters ("Cхема" typed with a Latin C) is always a fault.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

namespace kv::testing {

inline bool IsAllowedLatin(const QString& word) {
  static const QSet<QString> names = {
      // leads, electrodes and waves
      "I", "II", "III", "aVR", "aVL", "aVF", "D", "A", "J", "R", "L", "F", "N", "P", "Q", "S", "T", "U", "PQ",
      "PR", "QRS", "QT", "QTc", "ST", "RR",
      // products, formats, connections, keys
      "OK", "Kalvo", "Firebird", "Qt", "HTML", "PDF", "ZIP", "CSV", "USB", "ID", "TCP", "IP", "SPX", "NETBEUI", "Ctrl",
      "Alt", "Shift", "Enter", "Esc", "Del", "Home", "End", "PgUp", "PgDown"};
  static const QRegularExpression numbered(QStringLiteral("^(V|C|F|COM|D)\\d+$"));
  return names.contains(word) || numbered.match(word).hasMatch();
}

// The words of one text that are neither Russian nor an allowed name.
inline QStringList LatinWordsOf(QString text) {
  // Technical details for the service engineer (an engine's own message) follow this line.
  if (const qsizetype at = text.indexOf(QStringLiteral("Техническая информация:")); at >= 0) text.truncate(at);
  text.remove(QRegularExpression(QStringLiteral("&(?=\\S)")));  // mnemonics
  // Data, not words: paths, addresses and file patterns ("*.fdb").
  text.remove(QRegularExpression(QStringLiteral("\\S*[/\\\\@]\\S*|\\*\\.\\w+|\\S+\\.[A-Za-z0-9]{1,5}\\b")));
  static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
  static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
  static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
  QStringList out;
  for (auto it = word.globalMatch(text); it.hasNext();) {
    const QString w = it.next().captured();
    if (!w.contains(latin)) continue;
    if (w.contains(cyrillic) || !IsAllowedLatin(w)) out << w;
  }
  return out;
}

namespace detail {

inline void CollectMenu(const QString& where, QMenu* menu, std::vector<std::pair<QString, QString>>& texts) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator() || !a->isVisible()) continue;
    texts.emplace_back(where, a->text());
    texts.emplace_back(where, a->toolTip() == QString(a->text()).remove('&') ? QString() : a->toolTip());
    if (a->menu() != nullptr) CollectMenu(where, a->menu(), texts);
  }
}

inline void CollectWidget(QWidget* w, std::vector<std::pair<QString, QString>>& texts) {
  const QString where = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
  auto add = [&](const QString& t) { texts.emplace_back(where, t); };
  add(w->toolTip());
  if (auto* l = qobject_cast<QLabel*>(w)) {
    add(Qt::mightBeRichText(l->text()) ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text());
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    add(b->text());
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    add(g->title());
  } else if (auto* tb = qobject_cast<QTabBar*>(w)) {
    for (int i = 0; i < tb->count(); ++i) add(tb->tabText(i));
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (!c->isEditable())
      for (int i = 0; i < c->count(); ++i) add(c->itemText(i));
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    add(e->placeholderText());
  } else if (auto* lw = qobject_cast<QListWidget*>(w)) {  // lists the program fills with its own words
    // (a list marked "shownData" shows what others wrote, such as a database tool's own log)
    if (!lw->property("shownData").toBool())
      for (int i = 0; i < lw->count(); ++i) add(lw->item(i)->text());
  } else if (auto* h = qobject_cast<QHeaderView*>(w)) {
    if (h->model() != nullptr && !h->isHidden())
      for (int s = 0; s < h->count(); ++s)
        if (!h->isSectionHidden(s)) add(h->model()->headerData(s, h->orientation(), Qt::DisplayRole).toString());
  }
  if (auto* m = qobject_cast<QMenu*>(w)) {
    CollectMenu(where, m, texts);
    return;
  }
  // Menu bars, tool bars, context menus and the window's shortcuts.
  for (QAction* a : w->actions()) {
    if (a->isSeparator()) continue;
    add(a->text());
    if (a->menu() != nullptr) CollectMenu(where, a->menu(), texts);
  }
}

}  // namespace detail

// "where: word in 'text'" for every English word visible in the window (its title, its visible
// controls, their tooltips, menus and headers). What users type and the data shown in lists are
// not the program's words and are left alone.
inline std::vector<std::string> LatinWords(QWidget* window) {
  std::vector<std::pair<QString, QString>> texts;
  texts.emplace_back(QStringLiteral("title"), window->windowTitle());
  if (auto* box = qobject_cast<QMessageBox*>(window)) {
    texts.emplace_back(QStringLiteral("text"), box->text());
    texts.emplace_back(QStringLiteral("informative"), box->informativeText());
  }
  detail::CollectWidget(window, texts);
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) && qobject_cast<QMenu*>(w) == nullptr) continue;
    detail::CollectWidget(w, texts);
  }
  std::vector<std::string> out;
  for (const auto& [where, text] : texts)
    for (const QString& w : LatinWordsOf(text)) {
      std::string line = where.toStdString() + ": " + w.toStdString() + " in '" + text.toStdString() + "'";
      if (std::find(out.begin(), out.end(), line) == out.end()) out.push_back(std::move(line));
    }
  return out;
}

inline void ExpectRussian(QWidget* window, const std::string& name) {
  if (window == nullptr) return;
  const std::vector<std::string> words = LatinWords(window);
  EXPECT_TRUE(words.empty()) << "English in the window " << name << ":\n" << [&] {
    std::string s;
    for (const std::string& w : words) s += "  " + w + "\n";
    return s;
  }();
}

}  // namespace kv::testing
