// pellucard-cli find: downloads the book and prints the contacts that the
// window's search shows for the same words (client/book/contact_search.h), in the
// order of the service's list, one a line: as text, as tab-separated values
// with a header line, or as a JSON array.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "command.h"
#include "contact_search.h"
#include "record_text.h"

namespace {

// The contact's line in the window's list: its name, else its company or an
// e-mail address.
QString lineText(const TYContact& contact) {
  // Blank names are replaced, so every line and cell has a name.
  const QString name = ContactNameText(contact);
  return name.isEmpty() ? CliText("(no name)") : name;
}

// Returns the first non-blank text, trimmed, e.g. EMail "  " and BusEMail " a@b " give "a@b"; all
// blank gives an empty string.
QString firstOf(std::initializer_list<const QString*> texts) {
  for (const QString* text : texts)
    if (!IsBlank(*text)) return TrimBlanks(*text);
  return {};
}

QString email(const TYContact& contact) {
  return firstOf({&contact.EMail, &contact.BusEMail});
}

// A mobile number comes first, then the home phone, then the business numbers.
QString phone(const TYContact& contact) {
  return firstOf({&contact.Mobile, &contact.Phone, &contact.BusPhone, &contact.BusMobile});
}

// A value in one cell: tabs and line breaks would start another.
QString cell(QString text) {
  // Carriage returns are replaced as well, so a "\r\n" becomes two spaces.
  for (const QChar c : {QLatin1Char('\t'), QLatin1Char('\n'), QLatin1Char('\r')})
    text.replace(c, QLatin1Char(' '));
  return text;
}

// The groups come from the contact's owning book, in that book's order; deleted groups are left
// out.
QJsonArray groupNames(const TYContact& contact) {
  QJsonArray names;
  for (const auto& group : contact.Owner->GroupList)
    if (group->ChangeState != csDeleted && contact.InGroup(*group)) names.append(group->Name);
  return names;
}

class TFindCommand : public TCommand {
 public:
  QString name() const override { return QStringLiteral("find"); }
  QString summary() const override {
    return CliText("Download the book and print the contacts that match every word.");
  }
  void addOptions(QCommandLineParser& parser) const override {
    parser.addOption(QCommandLineOption(QStringLiteral("format"),
                                        CliText("text (the default), tsv or json."),
                                        CliText("FORMAT"), QStringLiteral("text")));
    parser.addPositionalArgument(QStringLiteral("WORDS"),
                                 CliText("Words the contact's names, e-mail addresses, company, "
                                         "cities, notes or phone numbers hold."),
                                 QStringLiteral("WORDS..."));
  }

  int run(TCliRun& run) const override {
    // The format and the words are checked before the download, so a usage error costs no network
    // work.
    const QString format = run.parser().value(QStringLiteral("format"));
    if (format != QLatin1String("text") && format != QLatin1String("tsv") &&
        format != QLatin1String("json"))
      throw TUsageError(CliText("--format takes text, tsv or json, not \"%1\".").arg(format));
    // All positional arguments form one query, so "ann smith" and "ann" "smith" give the same
    // query.
    const TSearchQuery query(run.parser().positionalArguments().join(QLatin1Char(' ')));
    if (query.isEmpty()) throw TUsageError(CliText("no words to find."));

    run.download();
    std::vector<const TYContact*> found;
    // Deleted contacts are never matched, even when their search key holds the words.
    for (const auto& contact : run.book().ContactList)
      if (contact->ChangeState != csDeleted && query.matches(SearchKeyOf(*contact)))
        found.push_back(contact.get());

    if (format == QLatin1String("json")) {
      QJsonArray list;
      for (const TYContact* contact : found)
        list.append(QJsonObject{{QStringLiteral("id"), QString::fromUtf8(contact->Id)},
                                {QStringLiteral("name"), lineText(*contact)},
                                {QStringLiteral("firstName"), contact->FirstName},
                                {QStringLiteral("lastName"), contact->LastName},
                                {QStringLiteral("email"), email(*contact)},
                                {QStringLiteral("phone"), phone(*contact)},
                                {QStringLiteral("company"), contact->Company},
                                {QStringLiteral("groups"), groupNames(*contact)}});
      // The JSON array also holds first and last name and the groups, which the other formats
      // leave out.
      run.printBytes(QJsonDocument(list).toJson(QJsonDocument::Indented));
      return 0;
    }
    const bool tsv = format == QLatin1String("tsv");
    if (tsv) run.print(QStringLiteral("id\tname\temail\tphone\tcompany\n"));
    for (const TYContact* contact : found) {
      // TSV keeps all five cells, even empty ones, so the columns line up under the header.
      const QStringList values =
          tsv ? QStringList{QString::fromUtf8(contact->Id), lineText(*contact), email(*contact),
                            phone(*contact), contact->Company}
              : QStringList{lineText(*contact), email(*contact), phone(*contact)};
      QStringList cells;
      for (const QString& value : values)
        if (tsv || !value.isEmpty()) cells << cell(value);
      run.print(cells.join(tsv ? QStringLiteral("\t") : QStringLiteral("  ")) + QLatin1Char('\n'));
    }
    return 0;
  }
};

}  // namespace

std::unique_ptr<TCommand> MakeFindCommand() {
  return std::make_unique<TFindCommand>();
}
