#pragma once
// The program speaks the user's language where it has a translation for it:
// its own texts from the translations embedded under :/i18n, Qt's own (the
// standard buttons, the context menus of text fields) from Qt's translation
// folder when it is installed there. English needs none: the texts in the
// sources are English.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QTranslator;

class TTranslations {
 public:
  // Installs the translations for the first of languages (as
  // QLocale::uiLanguages() gives them, most wanted first) that the program
  // has, unless English comes before it. Needs the application object.
  explicit TTranslations(const QStringList& languages);
  // Removes what it installed.
  ~TTranslations();
  TTranslations(const TTranslations&) = delete;
  TTranslations& operator=(const TTranslations&) = delete;

  // The language installed ("de"), or empty for English.
  QString language() const { return language_; }
  // Whether Qt's own translation for that language was found too.
  bool hasQtTranslation() const { return translators_.size() > 1; }

 private:
  std::vector<std::unique_ptr<QTranslator>> translators_;
  QString language_;
};
