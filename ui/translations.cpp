/*
 * Walks the wanted languages in order and stops at the first that is English or has a program
 * translation, installing that one plus Qt's own catalogue for the same locale when it loads; the
 * destructor removes whatever the vector holds.
 */
#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

TTranslations::TTranslations(const QStringList& languages) {
  for (const QString& language : languages) {
    const QLocale locale(language);
    // English or C ends the search with nothing installed: the source texts serve, and language_
    // stays empty.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) return;
    auto own = std::make_unique<QTranslator>();
    if (!own->load(locale, QStringLiteral("pellucard"), QStringLiteral("_"),
                   QStringLiteral(":/i18n")))
      continue;
    QCoreApplication::installTranslator(own.get());
    translators_.push_back(std::move(own));
    language_ = QLocale::languageToCode(locale.language());
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(qt.get());
      translators_.push_back(std::move(qt));
    }
    return;
  }
}

TTranslations::~TTranslations() {
  for (const auto& translator : translators_) QCoreApplication::removeTranslator(translator.get());
}
