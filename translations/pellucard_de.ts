<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ClientErrors</name>
    <message>
        <source>The login host is not configured.</source>
        <translation>Der Anmelde-Host ist nicht eingerichtet.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid date and time</source>
        <translation>„%1“ ist kein gültiges Datum mit Uhrzeit</translation>
    </message>
    <message>
        <source>Invalid argument to date encode (%1-%2-%3)</source>
        <translation>Kein gültiges Datum (%1-%2-%3)</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>„%1“ ist keine gültige ganze Zahl</translation>
    </message>
    <message>
        <source>The answer to the last store was lost, so it is not known which changes the service applied. Refresh to bring the address book in line with the service, then make and store the changes that are still missing.</source>
        <translation>Die Antwort auf das letzte Speichern ist verloren gegangen, daher ist nicht bekannt, welche Änderungen der Dienst übernommen hat. Aktualisieren Sie, um das Adressbuch mit dem Dienst abzugleichen, und nehmen Sie dann die noch fehlenden Änderungen erneut vor und speichern Sie sie.</translation>
    </message>
    <message>
        <source>List index out of bounds (%1)</source>
        <translation>Listenindex außerhalb des gültigen Bereichs (%1)</translation>
    </message>
    <message>
        <source>The message digest is not available</source>
        <translation>Das Prüfsummenverfahren ist nicht verfügbar</translation>
    </message>
    <message>
        <source>The message digest could not be computed</source>
        <translation>Die Prüfsumme konnte nicht berechnet werden</translation>
    </message>
    <message>
        <source>No random bytes are available for a nonce</source>
        <translation>Für die Einmalzahl stehen keine Zufallsbytes zur Verfügung</translation>
    </message>
    <message>
        <source>The request signature could not be computed</source>
        <translation>Die Signatur der Anfrage konnte nicht berechnet werden</translation>
    </message>
    <message>
        <source>The service sent an entry without an id</source>
        <translation>Der Dienst hat einen Eintrag ohne ID gesendet</translation>
    </message>
</context>
<context>
    <name>EditContForm</name>
    <message>
        <source>Edit contact</source>
        <translation>Kontakt bearbeiten</translation>
    </message>
    <message>
        <source>Contact pages</source>
        <translation>Seiten des Kontakts</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>Persönlich</translation>
    </message>
    <message>
        <source>First name:</source>
        <translation>Vorname:</translation>
    </message>
    <message>
        <source>Last name:</source>
        <translation>Nachname:</translation>
    </message>
    <message>
        <source>Middle name:</source>
        <translation>Zweiter Vorname:</translation>
    </message>
    <message>
        <source>Mobile:</source>
        <translation>Mobil:</translation>
    </message>
    <message>
        <source>Phone:</source>
        <translation>Telefon:</translation>
    </message>
    <message>
        <source>E-mail:</source>
        <translation>E-Mail:</translation>
    </message>
    <message>
        <source>WebPage:</source>
        <translation>Webseite:</translation>
    </message>
    <message>
        <source>Birthday:</source>
        <translation>Geburtstag:</translation>
    </message>
    <message>
        <source>Has a birthday</source>
        <translation>Geburtstag angeben</translation>
    </message>
    <message>
        <source>Birthday date</source>
        <translation>Geburtsdatum</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Adresse:</translation>
    </message>
    <message>
        <source>City:</source>
        <translation>Ort:</translation>
    </message>
    <message>
        <source>State:</source>
        <translation>Region:</translation>
    </message>
    <message>
        <source>Postal:</source>
        <translation>Postleitzahl:</translation>
    </message>
    <message>
        <source>Country:</source>
        <translation>Land:</translation>
    </message>
    <message>
        <source>ICQ:</source>
        <translation>ICQ:</translation>
    </message>
    <message>
        <source>MSN:</source>
        <translation>MSN:</translation>
    </message>
    <message>
        <source>Business</source>
        <translation>Geschäftlich</translation>
    </message>
    <message>
        <source>Company:</source>
        <translation>Firma:</translation>
    </message>
    <message>
        <source>Job title:</source>
        <translation>Position:</translation>
    </message>
    <message>
        <source>Business phone:</source>
        <translation>Telefon (geschäftlich):</translation>
    </message>
    <message>
        <source>Business mobile:</source>
        <translation>Mobil (geschäftlich):</translation>
    </message>
    <message>
        <source>Business fax:</source>
        <translation>Fax (geschäftlich):</translation>
    </message>
    <message>
        <source>Business email:</source>
        <translation>E-Mail (geschäftlich):</translation>
    </message>
    <message>
        <source>Business webpage:</source>
        <translation>Webseite (geschäftlich):</translation>
    </message>
    <message>
        <source>Business address:</source>
        <translation>Adresse (geschäftlich):</translation>
    </message>
    <message>
        <source>Business city:</source>
        <translation>Ort (geschäftlich):</translation>
    </message>
    <message>
        <source>Business state:</source>
        <translation>Region (geschäftlich):</translation>
    </message>
    <message>
        <source>Business postal:</source>
        <translation>Postleitzahl (geschäftlich):</translation>
    </message>
    <message>
        <source>Business country:</source>
        <translation>Land (geschäftlich):</translation>
    </message>
    <message>
        <source>User fields</source>
        <translation>Benutzerfelder</translation>
    </message>
    <message>
        <source>The contact&apos;s own fields, a name and a value each</source>
        <translation>Die eigenen Felder des Kontakts, jeweils mit Name und Wert</translation>
    </message>
    <message>
        <source>Field name</source>
        <translation>Feldname</translation>
    </message>
    <message>
        <source>Field value</source>
        <translation>Feldwert</translation>
    </message>
    <message>
        <source>Add user field</source>
        <translation>Benutzerfeld hinzufügen</translation>
    </message>
    <message>
        <source>Add...</source>
        <translation>Hinzufügen...</translation>
    </message>
    <message>
        <source>Edit user field</source>
        <translation>Benutzerfeld bearbeiten</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Bearbeiten...</translation>
    </message>
    <message>
        <source>Delete user field</source>
        <translation>Benutzerfeld löschen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notizen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>EditGroupForm</name>
    <message>
        <source>Create group</source>
        <translation>Gruppe anlegen</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>The group&apos;s name as the service shows it</source>
        <translation>Der Name der Gruppe, wie der Dienst ihn zeigt</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>EditUserFieldFrm</name>
    <message>
        <source>Add field</source>
        <translation>Feld hinzufügen</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Value:</source>
        <translation>Wert:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>Journal</name>
    <message>
        <source>The journal&apos;s content is not what this version of Pellucard writes.</source>
        <translation>Der Inhalt des Journals entspricht nicht dem, was diese Version von Pellucard schreibt.</translation>
    </message>
    <message>
        <source>The journal is empty.</source>
        <translation>Das Journal ist leer.</translation>
    </message>
    <message>
        <source>The file is not a journal of Pellucard&apos;s pending changes.</source>
        <translation>Die Datei ist kein Journal der ausstehenden Änderungen von Pellucard.</translation>
    </message>
    <message>
        <source>The journal is cut short.</source>
        <translation>Das Journal ist abgeschnitten.</translation>
    </message>
    <message>
        <source>The journal was written in format %1; this version of Pellucard reads format %2.</source>
        <translation>Das Journal wurde im Format %1 geschrieben; diese Version von Pellucard liest Format %2.</translation>
    </message>
    <message>
        <source>The journal is longer than it says.</source>
        <translation>Das Journal ist länger, als es angibt.</translation>
    </message>
    <message>
        <source>The journal is damaged: its checksum does not match its content.</source>
        <translation>Das Journal ist beschädigt: Seine Prüfsumme passt nicht zu seinem Inhalt.</translation>
    </message>
    <message>
        <source>Cannot create the folder &quot;%1&quot;.</source>
        <translation>Der Ordner „%1“ kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Not every byte was written.</source>
        <translation>Nicht alle Bytes wurden geschrieben.</translation>
    </message>
</context>
<context>
    <name>MainFormCont</name>
    <message>
        <source>Pellucard</source>
        <translation>Pellucard</translation>
    </message>
    <message>
        <source>Use pro&amp;xy</source>
        <translation>Proxy ver&amp;wenden</translation>
    </message>
    <message>
        <source>Prox&amp;y host:</source>
        <translation>Pro&amp;xy-Host:</translation>
    </message>
    <message>
        <source>The proxy&apos;s host name or address, or host:port</source>
        <translation>Host-Name oder Adresse des Proxys, oder Host:Port</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>&amp;Port:</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>&amp;Verbinden</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Gruppen</translation>
    </message>
    <message>
        <source>Select a group to filter the contacts by it</source>
        <translation>Wählen Sie eine Gruppe, um nur deren Kontakte zu zeigen</translation>
    </message>
    <message>
        <source>Add group</source>
        <translation>Gruppe hinzufügen</translation>
    </message>
    <message>
        <source>A&amp;dd...</source>
        <translation>Hin&amp;zufügen...</translation>
    </message>
    <message>
        <source>Edit group</source>
        <translation>Gruppe bearbeiten</translation>
    </message>
    <message>
        <source>Ed&amp;it...</source>
        <translation>&amp;Bearbeiten...</translation>
    </message>
    <message>
        <source>Delete group</source>
        <translation>Gruppe löschen</translation>
    </message>
    <message>
        <source>De&amp;lete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Select group to filter contacts by group</source>
        <translation>Gruppe auswählen, um die Kontakte nach Gruppe zu filtern</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <source>&amp;Search:</source>
        <translation>&amp;Suchen:</translation>
    </message>
    <message>
        <source>Shows only the contacts whose name, e-mail, phone, company, city or notes hold the text</source>
        <translation>Zeigt nur die Kontakte, deren Name, E-Mail, Telefon, Firma, Ort oder Notizen den Text enthalten</translation>
    </message>
    <message>
        <source>Name, e-mail, phone, company, city or notes (Ctrl+F)</source>
        <translation>Name, E-Mail, Telefon, Firma, Ort oder Notizen (Strg+F)</translation>
    </message>
    <message>
        <source>Select a contact to highlight its groups</source>
        <translation>Wählen Sie einen Kontakt, um seine Gruppen hervorzuheben</translation>
    </message>
    <message>
        <source>Add contact</source>
        <translation>Kontakt hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>Hinzu&amp;fügen...</translation>
    </message>
    <message>
        <source>Edit contact</source>
        <translation>Kontakt bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Edit...</source>
        <translation>Bearbei&amp;ten...</translation>
    </message>
    <message>
        <source>Delete contact</source>
        <translation>Kontakt löschen</translation>
    </message>
    <message>
        <source>Dele&amp;te</source>
        <translation>L&amp;öschen</translation>
    </message>
    <message>
        <source>Add contact to group</source>
        <translation>Kontakt zu einer Gruppe hinzufügen</translation>
    </message>
    <message>
        <source>Add to gro&amp;up...</source>
        <translation>Zu Gr&amp;uppe hinzufügen...</translation>
    </message>
    <message>
        <source>Remove contact from group</source>
        <translation>Kontakt aus einer Gruppe entfernen</translation>
    </message>
    <message>
        <source>Re&amp;move from group...</source>
        <translation>Aus Gruppe entfe&amp;rnen...</translation>
    </message>
    <message>
        <source>Select contact to highlight groups contact in</source>
        <translation>Kontakt auswählen, um seine Gruppen hervorzuheben</translation>
    </message>
    <message>
        <source>Store cha&amp;nges</source>
        <translation>Änderungen spei&amp;chern</translation>
    </message>
</context>
<context>
    <name>RecordMarks</name>
    <message>
        <source>New, not stored yet</source>
        <translation>Neu, noch nicht gespeichert</translation>
    </message>
    <message>
        <source>Changed, not stored yet</source>
        <translation>Geändert, noch nicht gespeichert</translation>
    </message>
    <message>
        <source>Deleted, not stored yet</source>
        <translation>Gelöscht, noch nicht gespeichert</translation>
    </message>
    <message>
        <source>The service did not accept this change at the last store. It is kept and will be sent again with the next store, unless you revert it.</source>
        <translation>Der Dienst hat diese Änderung beim letzten Speichern nicht angenommen. Sie bleibt erhalten und wird beim nächsten Speichern erneut gesendet, sofern Sie sie nicht zurücknehmen.</translation>
    </message>
</context>
<context>
    <name>SelGroupForm</name>
    <message>
        <source>Select a group</source>
        <translation>Gruppe auswählen</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Gruppen</translation>
    </message>
    <message>
        <source>Choose the group; Enter or OK takes it</source>
        <translation>Wählen Sie die Gruppe; Eingabetaste oder OK übernimmt sie</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ServiceSettings</name>
    <message>
        <source>the settings file</source>
        <translation>der Einstellungsdatei</translation>
    </message>
    <message>
        <source>the settings file
%1</source>
        <translation>der Einstellungsdatei
%1</translation>
    </message>
    <message>
        <source>Pellucard cannot connect before these settings are filled in: %1.

Enter them in section [Service] of %2
and click &quot;Connect&quot; again.</source>
        <translation>Pellucard kann sich erst verbinden, wenn diese Einstellungen ausgefüllt sind: %1.

Tragen Sie sie im Abschnitt [Service] %2
ein und klicken Sie erneut auf „Verbinden“.</translation>
    </message>
</context>
<context>
    <name>Snapshots</name>
    <message>
        <source>%1

Without a snapshot this store cannot be undone with &quot;Restore from snapshot...&quot;. Store anyway?</source>
        <translation>%1

Ohne Sicherungsstand kann dieses Speichern nicht mit „Aus Sicherungsstand wiederherstellen...“ rückgängig gemacht werden. Trotzdem speichern?</translation>
    </message>
    <message>
        <source>it is not a snapshot of this program</source>
        <translation>er ist kein Sicherungsstand dieses Programms</translation>
    </message>
    <message>
        <source>its header ends early</source>
        <translation>sein Kopf endet vorzeitig</translation>
    </message>
    <message>
        <source>a header line has no value</source>
        <translation>eine Kopfzeile hat keinen Wert</translation>
    </message>
    <message>
        <source>it ends early</source>
        <translation>er endet vorzeitig</translation>
    </message>
    <message>
        <source>a length is out of range</source>
        <translation>eine Länge liegt außerhalb des gültigen Bereichs</translation>
    </message>
    <message>
        <source>an answer does not decompress</source>
        <translation>eine Antwort lässt sich nicht entpacken</translation>
    </message>
    <message>
        <source>it goes on after its answers</source>
        <translation>er geht nach seinen Antworten weiter</translation>
    </message>
    <message>
        <source>There is no download to keep in a snapshot.</source>
        <translation>Es gibt keinen heruntergeladenen Stand, der in einem Sicherungsstand aufbewahrt werden könnte.</translation>
    </message>
    <message>
        <source>Store or revert the pending changes before restoring a snapshot.</source>
        <translation>Speichern Sie die ausstehenden Änderungen oder nehmen Sie sie zurück, bevor Sie einen Sicherungsstand wiederherstellen.</translation>
    </message>
    <message>
        <source>Cannot read the snapshot &quot;%1&quot;: %2.</source>
        <translation>Der Sicherungsstand „%1“ kann nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>The snapshot &quot;%1&quot; is damaged: %2.</source>
        <translation>Der Sicherungsstand „%1“ ist beschädigt: %2.</translation>
    </message>
    <message>
        <source>The snapshot &quot;%1&quot; holds an answer larger than the limit of %2 bytes.</source>
        <translation>Der Sicherungsstand „%1“ enthält eine Antwort, die größer ist als die Grenze von %2 Bytes.</translation>
    </message>
    <message>
        <source>Cannot make the snapshot folder &quot;%1&quot;.</source>
        <translation>Der Ordner für Sicherungsstände „%1“ kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Cannot write the snapshot &quot;%1&quot;: %2.</source>
        <translation>Der Sicherungsstand „%1“ kann nicht geschrieben werden: %2.</translation>
    </message>
</context>
<context>
    <name>TCodePrompt</name>
    <message>
        <source>Verifier code</source>
        <translation>Bestätigungscode</translation>
    </message>
    <message>
        <source>Enter your code here:</source>
        <translation>Geben Sie hier Ihren Code ein:</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>The code is shown on this page; open it in your browser if it did not open by itself:</source>
        <translation>Der Code wird auf dieser Seite angezeigt; öffnen Sie sie in Ihrem Browser, falls sie sich nicht von selbst geöffnet hat:</translation>
    </message>
    <message>
        <source>Authorization page address</source>
        <translation>Adresse der Autorisierungsseite</translation>
    </message>
    <message>
        <source>&amp;Copy address</source>
        <translation>Adresse &amp;kopieren</translation>
    </message>
</context>
<context>
    <name>TContactList</name>
    <message>
        <source>(no name)</source>
        <translation>(ohne Namen)</translation>
    </message>
</context>
<context>
    <name>TContactMerge</name>
    <message>
        <source>First name</source>
        <translation>Vorname</translation>
    </message>
    <message>
        <source>Last name</source>
        <translation>Nachname</translation>
    </message>
    <message>
        <source>Middle name</source>
        <translation>Zweiter Vorname</translation>
    </message>
    <message>
        <source>Name prefix</source>
        <translation>Namenspräfix</translation>
    </message>
    <message>
        <source>Name suffix</source>
        <translation>Namenssuffix</translation>
    </message>
    <message>
        <source>First name (spoken)</source>
        <translation>Vorname (Aussprache)</translation>
    </message>
    <message>
        <source>Last name (spoken)</source>
        <translation>Nachname (Aussprache)</translation>
    </message>
    <message>
        <source>Mobile</source>
        <translation>Mobil</translation>
    </message>
    <message>
        <source>Phone</source>
        <translation>Telefon</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>City</source>
        <translation>Ort</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>Country</source>
        <translation>Land</translation>
    </message>
    <message>
        <source>Postal code</source>
        <translation>Postleitzahl</translation>
    </message>
    <message>
        <source>Business mobile</source>
        <translation>Mobil (geschäftlich)</translation>
    </message>
    <message>
        <source>Business address</source>
        <translation>Adresse (geschäftlich)</translation>
    </message>
    <message>
        <source>Business country</source>
        <translation>Land (geschäftlich)</translation>
    </message>
    <message>
        <source>Company</source>
        <translation>Firma</translation>
    </message>
    <message>
        <source>Business city</source>
        <translation>Ort (geschäftlich)</translation>
    </message>
    <message>
        <source>Business fax</source>
        <translation>Fax (geschäftlich)</translation>
    </message>
    <message>
        <source>Business state</source>
        <translation>Region (geschäftlich)</translation>
    </message>
    <message>
        <source>Job title</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Business phone</source>
        <translation>Telefon (geschäftlich)</translation>
    </message>
    <message>
        <source>Business postal code</source>
        <translation>Postleitzahl (geschäftlich)</translation>
    </message>
    <message>
        <source>Business e-mail</source>
        <translation>E-Mail (geschäftlich)</translation>
    </message>
    <message>
        <source>Business web page</source>
        <translation>Webseite (geschäftlich)</translation>
    </message>
    <message>
        <source>ICQ</source>
        <translation>ICQ</translation>
    </message>
    <message>
        <source>Web page</source>
        <translation>Webseite</translation>
    </message>
    <message>
        <source>MSN</source>
        <translation>MSN</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notizen</translation>
    </message>
    <message>
        <source>Birthday</source>
        <translation>Geburtstag</translation>
    </message>
</context>
<context>
    <name>TDuplicates</name>
    <message>
        <source>the same e-mail address</source>
        <translation>dieselbe E-Mail-Adresse</translation>
    </message>
    <message>
        <source>the same phone number</source>
        <translation>dieselbe Telefonnummer</translation>
    </message>
    <message>
        <source>the same name</source>
        <translation>derselbe Name</translation>
    </message>
    <message>
        <source>the same company</source>
        <translation>dieselbe Firma</translation>
    </message>
</context>
<context>
    <name>TDuplicatesForm</name>
    <message>
        <source>Find duplicates</source>
        <translation>Doppelte Kontakte finden</translation>
    </message>
    <message>
        <source>Duplicates</source>
        <translation>Doppelte Kontakte</translation>
    </message>
    <message>
        <source>&amp;Merge...</source>
        <translation>&amp;Zusammenführen...</translation>
    </message>
    <message>
        <source>%1 — %2</source>
        <translation>%1 — %2</translation>
    </message>
    <message>
        <source>No contacts look like the same person.</source>
        <translation>Keine Kontakte sehen nach derselben Person aus.</translation>
    </message>
    <message>
        <source>Groups of contacts that look like the same person: %1</source>
        <translation>Gruppen von Kontakten, die nach derselben Person aussehen: %1</translation>
    </message>
</context>
<context>
    <name>TEditContForm</name>
    <message>
        <source>Field name</source>
        <translation>Feldname</translation>
    </message>
    <message>
        <source>Field value</source>
        <translation>Feldwert</translation>
    </message>
    <message>
        <source>Edit contact</source>
        <translation>Kontakt bearbeiten</translation>
    </message>
    <message>
        <source>Create contact</source>
        <translation>Kontakt anlegen</translation>
    </message>
    <message>
        <source>Please enter at least one name</source>
        <translation>Bitte geben Sie mindestens einen Namen ein</translation>
    </message>
    <message>
        <source>Add field</source>
        <translation>Feld hinzufügen</translation>
    </message>
    <message>
        <source>Edit field</source>
        <translation>Feld bearbeiten</translation>
    </message>
</context>
<context>
    <name>TEditGroupForm</name>
    <message>
        <source>Edit group</source>
        <translation>Gruppe bearbeiten</translation>
    </message>
    <message>
        <source>Create group</source>
        <translation>Gruppe anlegen</translation>
    </message>
    <message>
        <source>Please enter the name</source>
        <translation>Bitte geben Sie den Namen ein</translation>
    </message>
</context>
<context>
    <name>TEditUserFieldFrm</name>
    <message>
        <source>Name and value can not be empty!</source>
        <translation>Name und Wert dürfen nicht leer sein!</translation>
    </message>
</context>
<context>
    <name>TExportContactsForm</name>
    <message>
        <source>Export contacts</source>
        <translation>Kontakte exportieren</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <source>&amp;All contacts (%1)</source>
        <translation>&amp;Alle Kontakte (%1)</translation>
    </message>
    <message>
        <source>Contacts of the &amp;group shown</source>
        <translation>Kontakte der angezeigten &amp;Gruppe</translation>
    </message>
    <message>
        <source>Contacts of the &amp;group &quot;%1&quot; (%2)</source>
        <translation>Kontakte der &amp;Gruppe „%1“ (%2)</translation>
    </message>
    <message>
        <source>&amp;Selected contacts (%1)</source>
        <translation>A&amp;usgewählte Kontakte (%1)</translation>
    </message>
    <message>
        <source>vCard 3.0 (read by most programs)</source>
        <translation>vCard 3.0 (von den meisten Programmen lesbar)</translation>
    </message>
    <message>
        <source>vCard 4.0</source>
        <translation>vCard 4.0</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>&amp;Version:</source>
        <translation>&amp;Version:</translation>
    </message>
    <message>
        <source>&amp;Export...</source>
        <translation>&amp;Exportieren...</translation>
    </message>
</context>
<context>
    <name>THttpClient</name>
    <message>
        <source>The network library could not be initialised.</source>
        <translation>Die Netzwerkbibliothek konnte nicht initialisiert werden.</translation>
    </message>
    <message>
        <source>The network library could not create a connection.</source>
        <translation>Die Netzwerkbibliothek konnte keine Verbindung anlegen.</translation>
    </message>
    <message>
        <source>The certificate authority file &quot;%1&quot; cannot be read.</source>
        <translation>Die Datei der Zertifizierungsstellen „%1“ kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The answer is larger than the limit of %1 bytes</source>
        <translation>Die Antwort ist größer als die Grenze von %1 Bytes</translation>
    </message>
    <message>
        <source>Read timed out: no data received for %1 milliseconds</source>
        <translation>Zeitüberschreitung beim Lesen: %1 Millisekunden lang keine Daten empfangen</translation>
    </message>
    <message>
        <source> (proxy %1)</source>
        <translation> (Proxy %1)</translation>
    </message>
    <message>
        <source>The network library could not keep cookies.</source>
        <translation>Die Netzwerkbibliothek kann keine Cookies speichern.</translation>
    </message>
</context>
<context>
    <name>TImportSummaryForm</name>
    <message>
        <source>Import contacts</source>
        <translation>Kontakte importieren</translation>
    </message>
    <message>
        <source>%1 — cards read: %2</source>
        <translation>%1 — gelesene Karten: %2</translation>
    </message>
    <message>
        <source>None of them looks like a contact in the address book.</source>
        <translation>Keine davon gleicht einem Kontakt im Adressbuch.</translation>
    </message>
    <message>
        <source>Cards that look like contacts in the address book (the same e-mail address, or the same name and phone number): %1</source>
        <translation>Karten, die Kontakten im Adressbuch gleichen (dieselbe E-Mail-Adresse oder derselbe Name mit derselben Telefonnummer): %1</translation>
    </message>
    <message>
        <source>S&amp;kip the cards that look like contacts in the book</source>
        <translation>Karten, die Kontakten im Adressbuch gleichen, ü&amp;berspringen</translation>
    </message>
    <message>
        <source>Every card could be read.</source>
        <translation>Alle Karten konnten gelesen werden.</translation>
    </message>
    <message>
        <source>Cards that cannot be read and will not be added: %1</source>
        <translation>Karten, die nicht gelesen werden können und nicht hinzugefügt werden: %1</translation>
    </message>
    <message>
        <source>Cards that could not be read</source>
        <translation>Karten, die nicht gelesen werden konnten</translation>
    </message>
    <message>
        <source>Left out of cards that will be added:</source>
        <translation>In Karten, die hinzugefügt werden, ausgelassen:</translation>
    </message>
    <message>
        <source>Left out of cards that will be added</source>
        <translation>In Karten, die hinzugefügt werden, ausgelassen</translation>
    </message>
    <message>
        <source>Line %1: %2</source>
        <translation>Zeile %1: %2</translation>
    </message>
    <message>
        <source>&amp;Add contacts</source>
        <translation>Kontakte &amp;hinzufügen</translation>
    </message>
</context>
<context>
    <name>TJournalKeeper</name>
    <message>
        <source>The changes that are not stored yet cannot be kept on disk in &quot;%1&quot;: %2. They are lost if Pellucard ends before they are stored.</source>
        <translation>Die noch nicht gespeicherten Änderungen können nicht auf der Festplatte in „%1“ aufbewahrt werden: %2. Sie gehen verloren, wenn Pellucard endet, bevor sie gespeichert sind.</translation>
    </message>
    <message>
        <source>%1

The file &quot;%2&quot; could not be renamed; it is left as it is, and changes made now are not kept on disk.</source>
        <translation>%1

Die Datei „%2“ konnte nicht umbenannt werden; sie bleibt unverändert, und Änderungen, die Sie jetzt vornehmen, werden nicht auf der Festplatte aufbewahrt.</translation>
    </message>
    <message>
        <source>%1

The file is kept as &quot;%2&quot;.</source>
        <translation>%1

Die Datei wird als „%2“ aufbewahrt.</translation>
    </message>
    <message>
        <source>The changes an earlier session left unstored cannot be read: %1</source>
        <translation>Die Änderungen, die eine frühere Sitzung nicht gespeichert hat, können nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>&amp;Keep them</source>
        <translation>&amp;Behalten</translation>
    </message>
    <message>
        <source>&amp;Discard them</source>
        <translation>&amp;Verwerfen</translation>
    </message>
    <message>
        <source>One change from an earlier session will be applied after Connect.</source>
        <translation>Eine Änderung aus einer früheren Sitzung wird nach dem Verbinden übernommen.</translation>
    </message>
    <message numerus="yes">
        <source>%n changes from an earlier session will be applied after Connect.</source>
        <translation>
            <numerusform>%n Änderung aus einer früheren Sitzung wird nach dem Verbinden übernommen.</numerusform>
            <numerusform>%n Änderungen aus einer früheren Sitzung werden nach dem Verbinden übernommen.</numerusform>
        </translation>
    </message>
    <message>
        <source>The changes an earlier session left unstored were made for another account (user %1 at %2); they were not applied.</source>
        <translation>Die Änderungen, die eine frühere Sitzung nicht gespeichert hat, gehören zu einem anderen Konto (Benutzer %1 bei %2); sie wurden nicht übernommen.</translation>
    </message>
    <message>
        <source>One change from an earlier session applied; it is stored with the next &quot;Store changes&quot;.</source>
        <translation>Eine Änderung aus einer früheren Sitzung übernommen; sie wird mit dem nächsten „Änderungen speichern“ gespeichert.</translation>
    </message>
    <message numerus="yes">
        <source>%n changes from an earlier session applied; they are stored with the next &quot;Store changes&quot;.</source>
        <translation>
            <numerusform>%n Änderung aus einer früheren Sitzung übernommen; sie wird mit dem nächsten „Änderungen speichern“ gespeichert.</numerusform>
            <numerusform>%n Änderungen aus einer früheren Sitzung übernommen; sie werden mit dem nächsten „Änderungen speichern“ gespeichert.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n new</source>
        <translation>
            <numerusform>%n neu</numerusform>
            <numerusform>%n neu</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n changed</source>
        <translation>
            <numerusform>%n geändert</numerusform>
            <numerusform>%n geändert</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n deleted</source>
        <translation>
            <numerusform>%n gelöscht</numerusform>
            <numerusform>%n gelöscht</numerusform>
        </translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>One change from an earlier session of Pellucard was not stored: %1.</source>
        <translation>Eine Änderung aus einer früheren Sitzung von Pellucard wurde nicht gespeichert: %1.</translation>
    </message>
    <message numerus="yes">
        <source>%n changes from an earlier session of Pellucard were not stored: %1.</source>
        <translation>
            <numerusform>%n Änderung aus einer früheren Sitzung von Pellucard wurde nicht gespeichert: %1.</numerusform>
            <numerusform>%n Änderungen aus einer früheren Sitzung von Pellucard wurden nicht gespeichert: %1.</numerusform>
        </translation>
    </message>
    <message>
        <source>It was made on %1.</source>
        <translation>Sie wurde am %1 vorgenommen.</translation>
    </message>
    <message>
        <source>They were made on %1.</source>
        <translation>Sie wurden am %1 vorgenommen.</translation>
    </message>
    <message>
        <source>They were made between %1 and %2.</source>
        <translation>Sie wurden zwischen %1 und %2 vorgenommen.</translation>
    </message>
    <message>
        <source>The store was not started: the changes that are not stored yet cannot be marked as being stored in &quot;%1&quot;: %2. Were Pellucard to end during the store, its next start could send them a second time.</source>
        <translation>Das Speichern wurde nicht begonnen: Die noch nicht gespeicherten Änderungen können in „%1“ nicht als „wird gespeichert“ vermerkt werden: %2. Endete Pellucard während des Speicherns, könnte der nächste Start sie ein zweites Mal senden.</translation>
    </message>
    <message>
        <source>Keep them to apply them after the next Connect, on top of the address book as the service holds it then: fields the service changed meanwhile are kept too, and where both sides changed the same field, you choose. Discarding them cannot be undone.</source>
        <translation>Behalten Sie sie, um sie nach dem nächsten Verbinden auf das Adressbuch anzuwenden, wie der Dienst es dann enthält: Felder, die der Dienst inzwischen geändert hat, bleiben ebenfalls erhalten, und wo beide Seiten dasselbe Feld geändert haben, entscheiden Sie. Das Verwerfen kann nicht rückgängig gemacht werden.</translation>
    </message>
    <message>
        <source>A store was under way when that session ended, and its outcome is not known: the service may hold some of these changes already. New contacts and groups it holds already are not added a second time.</source>
        <translation>Als diese Sitzung endete, lief gerade ein Speichern, dessen Ergebnis nicht bekannt ist: Der Dienst enthält möglicherweise schon einige dieser Änderungen. Neue Kontakte und Gruppen, die er schon enthält, werden kein zweites Mal angelegt.</translation>
    </message>
    <message>
        <source>&amp;Apply these changes</source>
        <translation>Diese Änderungen &amp;übernehmen</translation>
    </message>
    <message>
        <source>The changes from an earlier session were not applied; they are offered again after the next Refresh.</source>
        <translation>Die Änderungen aus einer früheren Sitzung wurden nicht übernommen; sie werden nach dem nächsten Aktualisieren erneut angeboten.</translation>
    </message>
    <message>
        <source>The service holds the changes from an earlier session already: nothing is left to store.</source>
        <translation>Der Dienst enthält die Änderungen aus einer früheren Sitzung bereits: Es bleibt nichts zu speichern.</translation>
    </message>
    <message>
        <source>The service held one more already.</source>
        <translation>Eine weitere enthielt der Dienst bereits.</translation>
    </message>
    <message numerus="yes">
        <source>The service held %n more already.</source>
        <translation>
            <numerusform>%n weitere enthielt der Dienst bereits.</numerusform>
            <numerusform>%n weitere enthielt der Dienst bereits.</numerusform>
        </translation>
    </message>
    <message>
        <source>No change from an earlier session is left to store.</source>
        <translation>Von den Änderungen aus einer früheren Sitzung bleibt keine zu speichern.</translation>
    </message>
</context>
<context>
    <name>TMainFormCont</name>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>&amp;Undo %1</source>
        <translation>&amp;Rückgängig: %1</translation>
    </message>
    <message>
        <source>&amp;Redo %1</source>
        <translation>&amp;Wiederholen: %1</translation>
    </message>
    <message>
        <source>Undone: %1</source>
        <translation>Rückgängig gemacht: %1</translation>
    </message>
    <message>
        <source>Redone: %1</source>
        <translation>Wiederholt: %1</translation>
    </message>
    <message>
        <source>delete of %1</source>
        <translation>Löschen von %1</translation>
    </message>
    <message>
        <source>delete of group %1</source>
        <translation>Löschen der Gruppe %1</translation>
    </message>
    <message>
        <source>new contact</source>
        <translation>neuer Kontakt</translation>
    </message>
    <message>
        <source>creation of %1</source>
        <translation>Anlegen von %1</translation>
    </message>
    <message>
        <source>edit of %1</source>
        <translation>Bearbeiten von %1</translation>
    </message>
    <message>
        <source>new group</source>
        <translation>neue Gruppe</translation>
    </message>
    <message>
        <source>creation of group %1</source>
        <translation>Anlegen der Gruppe %1</translation>
    </message>
    <message>
        <source>rename of group %1</source>
        <translation>Umbenennen der Gruppe %1</translation>
    </message>
    <message>
        <source>adding %1 to %2</source>
        <translation>Aufnehmen von %1 in %2</translation>
    </message>
    <message>
        <source>removing %1 from %2</source>
        <translation>Entfernen von %1 aus %2</translation>
    </message>
    <message>
        <source>revert of %1</source>
        <translation>Zurücknehmen der Änderungen an %1</translation>
    </message>
    <message>
        <source>revert of group %1</source>
        <translation>Zurücknehmen der Änderungen an der Gruppe %1</translation>
    </message>
    <message>
        <source>import of 1 contact</source>
        <translation>Import von 1 Kontakt</translation>
    </message>
    <message>
        <source>merge of %1</source>
        <translation>Zusammenführen von %1</translation>
    </message>
    <message numerus="yes">
        <source>import of %n contacts</source>
        <translation>
            <numerusform>Import von %n Kontakt</numerusform>
            <numerusform>Import von %n Kontakten</numerusform>
        </translation>
    </message>
    <message>
        <source>All contacts (not a group)</source>
        <translation>Alle Kontakte (keine Gruppe)</translation>
    </message>
    <message>
        <source>Pellucard is still talking to the service. Cancel that and close the window?</source>
        <translation>Pellucard tauscht noch Daten mit dem Dienst aus. Den Vorgang abbrechen und das Fenster schließen?</translation>
    </message>
    <message>
        <source>Discard the changes that have not been stored?</source>
        <translation>Die nicht gespeicherten Änderungen verwerfen?</translation>
    </message>
    <message>
        <source>Contacts (%1)</source>
        <translation>Kontakte (%1)</translation>
    </message>
    <message>
        <source>Contacts (All contacts)</source>
        <translation>Kontakte (alle Kontakte)</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <source> — %1 of %2</source>
        <translation> — %1 von %2</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>A&amp;ktualisieren</translation>
    </message>
    <message>
        <source>The service did not accept 1 change. It is kept and will be sent again with the next store.</source>
        <translation>Der Dienst hat 1 Änderung nicht angenommen. Sie bleibt erhalten und wird beim nächsten Speichern erneut gesendet.</translation>
    </message>
    <message>
        <source>The service did not accept %1 changes. They are kept and will be sent again with the next store.</source>
        <translation>Der Dienst hat %1 Änderungen nicht angenommen. Sie bleiben erhalten und werden beim nächsten Speichern erneut gesendet.</translation>
    </message>
    <message>
        <source>%1, so it is not known whether the service stored the changes. Storing them again could add the new contacts and groups a second time: use &quot;Refresh&quot; first, which shows what the service holds now.</source>
        <translation>%1, daher ist nicht bekannt, ob der Dienst die Änderungen gespeichert hat. Erneutes Speichern könnte die neuen Kontakte und Gruppen ein zweites Mal anlegen: Verwenden Sie zuerst „Aktualisieren“, das zeigt, was der Dienst jetzt enthält.</translation>
    </message>
    <message>
        <source>The store was cancelled after the changes had been sent</source>
        <translation>Das Speichern wurde abgebrochen, nachdem die Änderungen gesendet worden waren</translation>
    </message>
    <message>
        <source>The changes were sent, but the service&apos;s answer was lost</source>
        <translation>Die Änderungen wurden gesendet, aber die Antwort des Dienstes ist verloren gegangen</translation>
    </message>
    <message>
        <source>&amp;Connect / Refresh</source>
        <translation>&amp;Verbinden / Aktualisieren</translation>
    </message>
    <message>
        <source>&amp;Store changes</source>
        <translation>Änderungen &amp;speichern</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;New contact...</source>
        <translation>&amp;Neuer Kontakt...</translation>
    </message>
    <message>
        <source>&amp;Edit contact...</source>
        <translation>Kontakt &amp;bearbeiten...</translation>
    </message>
    <message>
        <source>&amp;Delete contact</source>
        <translation>Kontakt &amp;löschen</translation>
    </message>
    <message>
        <source>&amp;Add to group...</source>
        <translation>Zu Gruppe &amp;hinzufügen...</translation>
    </message>
    <message>
        <source>&amp;Remove from group...</source>
        <translation>Aus Gruppe &amp;entfernen...</translation>
    </message>
    <message>
        <source>&amp;New group...</source>
        <translation>&amp;Neue Gruppe...</translation>
    </message>
    <message>
        <source>&amp;Rename group...</source>
        <translation>Gruppe &amp;umbenennen...</translation>
    </message>
    <message>
        <source>&amp;Delete group</source>
        <translation>Gruppe &amp;löschen</translation>
    </message>
    <message>
        <source>&amp;Find contacts</source>
        <translation>Kontakte &amp;suchen</translation>
    </message>
    <message>
        <source>Clear the search</source>
        <translation>Suche leeren</translation>
    </message>
    <message>
        <source>&amp;Sort contacts by name</source>
        <translation>Kontakte nach &amp;Namen sortieren</translation>
    </message>
    <message>
        <source>&amp;About Pellucard</source>
        <translation>Ü&amp;ber Pellucard</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>C&amp;ontact</source>
        <translation>K&amp;ontakt</translation>
    </message>
    <message>
        <source>&amp;Group</source>
        <translation>&amp;Gruppe</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>About Pellucard</source>
        <translation>Über Pellucard</translation>
    </message>
    <message>
        <source>Pellucard %1

Edits the address book you keep on a contacts web service: its groups, its contacts and their fields.</source>
        <translation>Pellucard %1

Bearbeitet das Adressbuch, das Sie bei einem Kontakte-Webdienst führen: seine Gruppen, seine Kontakte und deren Felder.</translation>
    </message>
    <message>
        <source>no changes to store</source>
        <translation>keine Änderungen zu speichern</translation>
    </message>
    <message>
        <source>%1 new</source>
        <translation>%1 neu</translation>
    </message>
    <message>
        <source>%1 changed</source>
        <translation>%1 geändert</translation>
    </message>
    <message>
        <source>%1 deleted</source>
        <translation>%1 gelöscht</translation>
    </message>
    <message>
        <source>%1 %2, %3 %4 — %5</source>
        <translation>%1 %2, %3 %4 — %5</translation>
    </message>
    <message>
        <source>contact</source>
        <translation>Kontakt</translation>
    </message>
    <message>
        <source>contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <source>group</source>
        <translation>Gruppe</translation>
    </message>
    <message>
        <source>groups</source>
        <translation>Gruppen</translation>
    </message>
    <message>
        <source>The proxy &quot;%1&quot; is not understood. Write the proxy&apos;s host name or address in the field under &quot;Use proxy&quot; (for example proxy.example.org, 192.0.2.1 or [2001:db8::1]) and its port, 1 to 65535, in the &quot;Port&quot; field, or both as host:port.</source>
        <translation>Der Proxy „%1“ ist nicht verständlich. Schreiben Sie Host-Namen oder Adresse des Proxys in das Feld „Proxy-Host“ (zum Beispiel proxy.example.org, 192.0.2.1 oder [2001:db8::1]) und seinen Port, 1 bis 65535, in das Feld „Port“, oder beides als Host:Port.</translation>
    </message>
    <message>
        <source>Group created</source>
        <translation>Gruppe angelegt</translation>
    </message>
    <message>
        <source>Group renamed</source>
        <translation>Gruppe umbenannt</translation>
    </message>
    <message>
        <source>Group deleted</source>
        <translation>Gruppe gelöscht</translation>
    </message>
    <message>
        <source>Contact created</source>
        <translation>Kontakt angelegt</translation>
    </message>
    <message>
        <source>Contact changed</source>
        <translation>Kontakt geändert</translation>
    </message>
    <message>
        <source>Contact deleted</source>
        <translation>Kontakt gelöscht</translation>
    </message>
    <message>
        <source>Created and deleted again, not sent</source>
        <translation>Angelegt und wieder gelöscht, nicht gesendet</translation>
    </message>
    <message>
        <source>(no name)</source>
        <translation>(ohne Namen)</translation>
    </message>
    <message>
        <source>Stored: there was nothing to send.</source>
        <translation>Gespeichert: Es gab nichts zu senden.</translation>
    </message>
    <message>
        <source>Stored: the service accepted the change.</source>
        <translation>Gespeichert: Der Dienst hat die Änderung angenommen.</translation>
    </message>
    <message numerus="yes">
        <source>Stored: the service accepted all %n changes.</source>
        <translation>
            <numerusform>Gespeichert: Der Dienst hat die %n Änderung angenommen.</numerusform>
            <numerusform>Gespeichert: Der Dienst hat alle %n Änderungen angenommen.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <translation>
            <numerusform>und %n weitere</numerusform>
            <numerusform>und %n weitere</numerusform>
        </translation>
    </message>
    <message>
        <source>Not accepted, still pending (marked in the lists until stored or reverted):
%1</source>
        <translation>Nicht angenommen, weiterhin ausstehend (in den Listen markiert, bis sie gespeichert oder zurückgenommen werden):
%1</translation>
    </message>
    <message>
        <source>Not accepted, still pending:</source>
        <translation>Nicht angenommen, weiterhin ausstehend:</translation>
    </message>
    <message>
        <source>Accepted by the service:</source>
        <translation>Vom Dienst angenommen:</translation>
    </message>
    <message>
        <source>Not sent:</source>
        <translation>Nicht gesendet:</translation>
    </message>
    <message>
        <source>Connect first: a restore compares a snapshot with what the service holds now.</source>
        <translation>Verbinden Sie sich zuerst: Eine Wiederherstellung vergleicht einen Sicherungsstand mit dem, was der Dienst jetzt enthält.</translation>
    </message>
    <message>
        <source>Store or revert the pending changes before restoring a snapshot.</source>
        <translation>Speichern Sie die ausstehenden Änderungen oder nehmen Sie sie zurück, bevor Sie einen Sicherungsstand wiederherstellen.</translation>
    </message>
    <message>
        <source>There are no snapshots of this address book yet. One is kept before each store.</source>
        <translation>Von diesem Adressbuch gibt es noch keine Sicherungsstände. Vor jedem Speichern wird einer angelegt.</translation>
    </message>
    <message>
        <source>The service holds what this snapshot holds: there is nothing to restore.</source>
        <translation>Der Dienst enthält dasselbe wie dieser Sicherungsstand: Es gibt nichts wiederherzustellen.</translation>
    </message>
    <message>
        <source>&amp;Restore from snapshot...</source>
        <translation>Aus Sicherungsstand &amp;wiederherstellen...</translation>
    </message>
    <message>
        <source>Re&amp;vert changes</source>
        <translation>Änderungen &amp;zurücknehmen</translation>
    </message>
    <message>
        <source>Bring the contact back to what the service holds; a new contact is removed</source>
        <translation>Setzt den Kontakt auf den Stand des Dienstes zurück; ein neuer Kontakt wird entfernt</translation>
    </message>
    <message>
        <source>Bring the group back to what the service holds; a new group is removed</source>
        <translation>Setzt die Gruppe auf den Stand des Dienstes zurück; eine neue Gruppe wird entfernt</translation>
    </message>
    <message>
        <source>Show &amp;deleted records</source>
        <translation>&amp;Gelöschte Einträge anzeigen</translation>
    </message>
    <message>
        <source>&amp;Import contacts...</source>
        <translation>Kontakte &amp;importieren...</translation>
    </message>
    <message>
        <source>&amp;Export contacts...</source>
        <translation>Kontakte &amp;exportieren...</translation>
    </message>
    <message>
        <source>vCard files (*.vcf *.vcard);;All files (*)</source>
        <translation>vCard-Dateien (*.vcf *.vcard);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Export contacts</source>
        <translation>Kontakte exportieren</translation>
    </message>
    <message>
        <source>Contacts exported to %1: %2</source>
        <translation>Kontakte nach %1 exportiert: %2</translation>
    </message>
    <message>
        <source>Import contacts</source>
        <translation>Kontakte importieren</translation>
    </message>
    <message>
        <source>Contacts imported: %1</source>
        <translation>Importierte Kontakte: %1</translation>
    </message>
    <message>
        <source>Some changes are not stored yet. Keep them on top of what the service holds now? Fields the service changed meanwhile are kept too; where both sides changed the same field, you choose.</source>
        <translation>Einige Änderungen sind noch nicht gespeichert. Sollen sie auf dem aktuellen Stand des Dienstes erhalten bleiben? Felder, die der Dienst inzwischen geändert hat, bleiben ebenfalls erhalten; wo beide Seiten dasselbe Feld geändert haben, wählen Sie.</translation>
    </message>
    <message>
        <source>&amp;Keep my changes</source>
        <translation>Meine Änderungen &amp;behalten</translation>
    </message>
    <message>
        <source>&amp;Discard them</source>
        <translation>&amp;Verwerfen</translation>
    </message>
    <message>
        <source>&amp;Keep these changes</source>
        <translation>Diese Änderungen &amp;behalten</translation>
    </message>
    <message>
        <source>Refreshed: 1 change not stored yet is kept.</source>
        <translation>Aktualisiert: 1 noch nicht gespeicherte Änderung bleibt erhalten.</translation>
    </message>
    <message numerus="yes">
        <source>Refreshed: %n changes not stored yet are kept.</source>
        <translation>
            <numerusform>Aktualisiert: %n noch nicht gespeicherte Änderung bleibt erhalten.</numerusform>
            <numerusform>Aktualisiert: %n noch nicht gespeicherte Änderungen bleiben erhalten.</numerusform>
        </translation>
    </message>
    <message>
        <source>&amp;Find duplicates...</source>
        <translation>&amp;Doppelte Kontakte finden...</translation>
    </message>
    <message>
        <source>&amp;Merge contacts...</source>
        <translation>Kontakte &amp;zusammenführen...</translation>
    </message>
    <message>
        <source>Contacts merged: %1</source>
        <translation>Kontakte zusammengeführt: %1</translation>
    </message>
    <message>
        <source>Select two or more contacts to merge.</source>
        <translation>Wählen Sie zwei oder mehr Kontakte zum Zusammenführen aus.</translation>
    </message>
</context>
<context>
    <name>TMergeContactsForm</name>
    <message>
        <source>(no name)</source>
        <translation>(ohne Namen)</translation>
    </message>
    <message>
        <source>Merge contacts</source>
        <translation>Kontakte zusammenführen</translation>
    </message>
    <message>
        <source>Choose the value to keep in each line. The other contacts are deleted when the changes are stored; until then &quot;Revert changes&quot; brings them back.</source>
        <translation>Wählen Sie in jeder Zeile den Wert, der bleibt. Die anderen Kontakte werden beim Speichern der Änderungen gelöscht; bis dahin holt &quot;Änderungen zurücknehmen&quot; sie zurück.</translation>
    </message>
    <message>
        <source>Keep the record of</source>
        <translation>Den Eintrag behalten von</translation>
    </message>
    <message>
        <source>%1 (new)</source>
        <translation>%1 (neu)</translation>
    </message>
    <message>
        <source>Fields</source>
        <translation>Felder</translation>
    </message>
    <message>
        <source>Kept as user fields:</source>
        <translation>Als Benutzerfelder behalten:</translation>
    </message>
    <message>
        <source>Kept as user fields</source>
        <translation>Als Benutzerfelder behalten</translation>
    </message>
    <message>
        <source>Left out (not kept anywhere):</source>
        <translation>Weggelassen (nirgends behalten):</translation>
    </message>
    <message>
        <source>Left out</source>
        <translation>Weggelassen</translation>
    </message>
    <message>
        <source>&amp;Merge</source>
        <translation>&amp;Zusammenführen</translation>
    </message>
    <message>
        <source>&amp;Keep the record of:</source>
        <translation>Den Eintrag &amp;behalten von:</translation>
    </message>
    <message>
        <source>Notes, joined: %1</source>
        <translation>Notizen, zusammengefügt: %1</translation>
    </message>
    <message>
        <source>Groups, combined: %1</source>
        <translation>Gruppen, vereinigt: %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1: %2 (of %3)</source>
        <translation>%1: %2 (von %3)</translation>
    </message>
</context>
<context>
    <name>TProgressWindow</name>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Schritt</translation>
    </message>
    <message>
        <source>Progress of the step</source>
        <translation>Fortschritt des Schritts</translation>
    </message>
    <message>
        <source>Bytes transferred</source>
        <translation>Übertragene Bytes</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>%1 sent; the service is working on it</source>
        <translation>%1 gesendet; der Dienst arbeitet daran</translation>
    </message>
    <message>
        <source>%1 of %2 received</source>
        <translation>%1 von %2 empfangen</translation>
    </message>
    <message>
        <source>%1 received</source>
        <translation>%1 empfangen</translation>
    </message>
    <message>
        <source>%1 of %2 sent</source>
        <translation>%1 von %2 gesendet</translation>
    </message>
    <message>
        <source>Cancelling</source>
        <translation>Wird abgebrochen</translation>
    </message>
</context>
<context>
    <name>TQtPrompts</name>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Wrong code! Try again.</source>
        <translation>Falscher Code! Versuchen Sie es erneut.</translation>
    </message>
</context>
<context>
    <name>TReviewWindow</name>
    <message>
        <source>First name</source>
        <translation>Vorname</translation>
    </message>
    <message>
        <source>Last name</source>
        <translation>Nachname</translation>
    </message>
    <message>
        <source>Middle name</source>
        <translation>Zweiter Vorname</translation>
    </message>
    <message>
        <source>Name prefix</source>
        <translation>Namenspräfix</translation>
    </message>
    <message>
        <source>Name suffix</source>
        <translation>Namenssuffix</translation>
    </message>
    <message>
        <source>First name (spoken)</source>
        <translation>Vorname (Aussprache)</translation>
    </message>
    <message>
        <source>Last name (spoken)</source>
        <translation>Nachname (Aussprache)</translation>
    </message>
    <message>
        <source>Mobile</source>
        <translation>Mobil</translation>
    </message>
    <message>
        <source>Phone</source>
        <translation>Telefon</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>City</source>
        <translation>Ort</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>Country</source>
        <translation>Land</translation>
    </message>
    <message>
        <source>Postal code</source>
        <translation>Postleitzahl</translation>
    </message>
    <message>
        <source>Business mobile</source>
        <translation>Mobil (geschäftlich)</translation>
    </message>
    <message>
        <source>Business address</source>
        <translation>Adresse (geschäftlich)</translation>
    </message>
    <message>
        <source>Business country</source>
        <translation>Land (geschäftlich)</translation>
    </message>
    <message>
        <source>Company</source>
        <translation>Firma</translation>
    </message>
    <message>
        <source>Business city</source>
        <translation>Ort (geschäftlich)</translation>
    </message>
    <message>
        <source>Business fax</source>
        <translation>Fax (geschäftlich)</translation>
    </message>
    <message>
        <source>Business state</source>
        <translation>Region (geschäftlich)</translation>
    </message>
    <message>
        <source>Job title</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Business phone</source>
        <translation>Telefon (geschäftlich)</translation>
    </message>
    <message>
        <source>Business postal code</source>
        <translation>Postleitzahl (geschäftlich)</translation>
    </message>
    <message>
        <source>Business e-mail</source>
        <translation>E-Mail (geschäftlich)</translation>
    </message>
    <message>
        <source>Business web page</source>
        <translation>Webseite (geschäftlich)</translation>
    </message>
    <message>
        <source>ICQ</source>
        <translation>ICQ</translation>
    </message>
    <message>
        <source>Web page</source>
        <translation>Webseite</translation>
    </message>
    <message>
        <source>MSN</source>
        <translation>MSN</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notizen</translation>
    </message>
    <message>
        <source>Review changes - %1</source>
        <translation>Änderungen prüfen - %1</translation>
    </message>
    <message>
        <source>Review changes</source>
        <translation>Änderungen prüfen</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Number of contacts to delete</source>
        <translation>Anzahl der zu löschenden Kontakte</translation>
    </message>
    <message>
        <source>This store deletes %1 of the %2 contacts the service holds. Deleted contacts cannot be brought back from the service. To send, type the number of contacts to delete (%1) below.</source>
        <translation>Dieses Speichern löscht %1 der %2 Kontakte, die der Dienst enthält. Gelöschte Kontakte können nicht vom Dienst zurückgeholt werden. Geben Sie zum Senden unten die Anzahl der zu löschenden Kontakte (%1) ein.</translation>
    </message>
    <message>
        <source>Counts</source>
        <translation>Anzahlen</translation>
    </message>
    <message>
        <source>Changes to send</source>
        <translation>Zu sendende Änderungen</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Änderung</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>Vorher</translation>
    </message>
    <message>
        <source>After</source>
        <translation>Nachher</translation>
    </message>
    <message>
        <source>&amp;Send</source>
        <translation>&amp;Senden</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Nothing to send: the store sends an empty change list.</source>
        <translation>Nichts zu senden: Das Speichern sendet eine leere Änderungsliste.</translation>
    </message>
    <message numerus="yes">
        <source>%n change to send</source>
        <translation>
            <numerusform>%n Änderung zu senden</numerusform>
            <numerusform>%n Änderungen zu senden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n changes to send</source>
        <translation>
            <numerusform>%n Änderung zu senden</numerusform>
            <numerusform>%n Änderungen zu senden</numerusform>
        </translation>
    </message>
    <message>
        <source>Birthday</source>
        <translation>Geburtstag</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Gruppen</translation>
    </message>
    <message>
        <source>User field “%1”</source>
        <translation>Benutzerfeld „%1“</translation>
    </message>
    <message>
        <source>(no name)</source>
        <translation>(ohne Namen)</translation>
    </message>
    <message>
        <source>Group %1</source>
        <translation>Gruppe %1</translation>
    </message>
    <message>
        <source>The version before is not known.</source>
        <translation>Die vorherige Fassung ist nicht bekannt.</translation>
    </message>
    <message numerus="yes">
        <source>Groups created (%n)</source>
        <translation>
            <numerusform>Angelegte Gruppen (%n)</numerusform>
            <numerusform>Angelegte Gruppen (%n)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n group created</source>
        <translation>
            <numerusform>%n Gruppe angelegt</numerusform>
            <numerusform>%n Gruppen angelegt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n groups created</source>
        <translation>
            <numerusform>%n Gruppe angelegt</numerusform>
            <numerusform>%n Gruppen angelegt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Groups renamed (%n)</source>
        <translation>
            <numerusform>Umbenannte Gruppen (%n)</numerusform>
            <numerusform>Umbenannte Gruppen (%n)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n group renamed</source>
        <translation>
            <numerusform>%n Gruppe umbenannt</numerusform>
            <numerusform>%n Gruppen umbenannt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n groups renamed</source>
        <translation>
            <numerusform>%n Gruppe umbenannt</numerusform>
            <numerusform>%n Gruppen umbenannt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Groups deleted (%n)</source>
        <translation>
            <numerusform>Gelöschte Gruppen (%n)</numerusform>
            <numerusform>Gelöschte Gruppen (%n)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n group deleted</source>
        <translation>
            <numerusform>%n Gruppe gelöscht</numerusform>
            <numerusform>%n Gruppen gelöscht</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n groups deleted</source>
        <translation>
            <numerusform>%n Gruppe gelöscht</numerusform>
            <numerusform>%n Gruppen gelöscht</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Contacts created (%n)</source>
        <translation>
            <numerusform>Angelegte Kontakte (%n)</numerusform>
            <numerusform>Angelegte Kontakte (%n)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n contact created</source>
        <translation>
            <numerusform>%n Kontakt angelegt</numerusform>
            <numerusform>%n Kontakte angelegt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n contacts created</source>
        <translation>
            <numerusform>%n Kontakt angelegt</numerusform>
            <numerusform>%n Kontakte angelegt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Contacts changed (%n)</source>
        <translation>
            <numerusform>Geänderte Kontakte (%n)</numerusform>
            <numerusform>Geänderte Kontakte (%n)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n contact changed</source>
        <translation>
            <numerusform>%n Kontakt geändert</numerusform>
            <numerusform>%n Kontakte geändert</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n contacts changed</source>
        <translation>
            <numerusform>%n Kontakt geändert</numerusform>
            <numerusform>%n Kontakte geändert</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Contacts deleted (%n)</source>
        <translation>
            <numerusform>Gelöschte Kontakte (%n)</numerusform>
            <numerusform>Gelöschte Kontakte (%n)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n contact deleted</source>
        <translation>
            <numerusform>%n Kontakt gelöscht</numerusform>
            <numerusform>%n Kontakte gelöscht</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n contacts deleted</source>
        <translation>
            <numerusform>%n Kontakt gelöscht</numerusform>
            <numerusform>%n Kontakte gelöscht</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Memberships added (%n)</source>
        <translation>
            <numerusform>Hinzugefügte Gruppenzugehörigkeiten (%n)</numerusform>
            <numerusform>Hinzugefügte Gruppenzugehörigkeiten (%n)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n membership added</source>
        <translation>
            <numerusform>%n Gruppenzugehörigkeit hinzugefügt</numerusform>
            <numerusform>%n Gruppenzugehörigkeiten hinzugefügt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n memberships added</source>
        <translation>
            <numerusform>%n Gruppenzugehörigkeit hinzugefügt</numerusform>
            <numerusform>%n Gruppenzugehörigkeiten hinzugefügt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Memberships removed (%n)</source>
        <translation>
            <numerusform>Entfernte Gruppenzugehörigkeiten (%n)</numerusform>
            <numerusform>Entfernte Gruppenzugehörigkeiten (%n)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n membership removed</source>
        <translation>
            <numerusform>%n Gruppenzugehörigkeit entfernt</numerusform>
            <numerusform>%n Gruppenzugehörigkeiten entfernt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n memberships removed</source>
        <translation>
            <numerusform>%n Gruppenzugehörigkeit entfernt</numerusform>
            <numerusform>%n Gruppenzugehörigkeiten entfernt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Created and deleted again, not sent (%n)</source>
        <translation>
            <numerusform>Angelegt und wieder gelöscht, nicht gesendet (%n)</numerusform>
            <numerusform>Angelegt und wieder gelöscht, nicht gesendet (%n)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n record dropped without sending</source>
        <translation>
            <numerusform>%n Eintrag ohne Senden verworfen</numerusform>
            <numerusform>%n Einträge ohne Senden verworfen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n records dropped without sending</source>
        <translation>
            <numerusform>%n Eintrag ohne Senden verworfen</numerusform>
            <numerusform>%n Einträge ohne Senden verworfen</numerusform>
        </translation>
    </message>
    <message>
        <source>Changes made on the service</source>
        <translation>Änderungen auf dem Dienst</translation>
    </message>
    <message>
        <source>Fields changed on both sides</source>
        <translation>Auf beiden Seiten geänderte Felder</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Eintrag</translation>
    </message>
    <message>
        <source>Field</source>
        <translation>Feld</translation>
    </message>
    <message>
        <source>Mine</source>
        <translation>Meine</translation>
    </message>
    <message>
        <source>The service&apos;s</source>
        <translation>Die des Dienstes</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>Keep &amp;mine for all</source>
        <translation>Für alle &amp;meine behalten</translation>
    </message>
    <message>
        <source>Take the se&amp;rvice&apos;s for all</source>
        <translation>Für alle die des Die&amp;nstes übernehmen</translation>
    </message>
    <message>
        <source>user field “%1”</source>
        <translation>Benutzerfeld „%1“</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 und %2</translation>
    </message>
    <message>
        <source>Changed here, removed on the service</source>
        <translation>Hier geändert, auf dem Dienst entfernt</translation>
    </message>
    <message>
        <source>Create it again with my fields</source>
        <translation>Mit meinen Feldern neu anlegen</translation>
    </message>
    <message>
        <source>Let it go</source>
        <translation>Aufgeben</translation>
    </message>
    <message>
        <source>Deleted here, changed on the service</source>
        <translation>Hier gelöscht, auf dem Dienst geändert</translation>
    </message>
    <message>
        <source>Delete it anyway</source>
        <translation>Trotzdem löschen</translation>
    </message>
    <message>
        <source>Keep the service&apos;s record</source>
        <translation>Den Eintrag des Dienstes behalten</translation>
    </message>
    <message>
        <source>Removed on the service, still holds contacts here</source>
        <translation>Auf dem Dienst entfernt, hier noch mit Kontakten</translation>
    </message>
    <message>
        <source>Create the group again</source>
        <translation>Gruppe neu anlegen</translation>
    </message>
    <message>
        <source>Let the memberships go</source>
        <translation>Mitgliedschaften aufgeben</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>%1: %2 kept as changed on the service</source>
        <translation>%1: %2 wie auf dem Dienst geändert übernommen</translation>
    </message>
    <message>
        <source>%1: new here, and looks like a contact the service gained meanwhile; both are kept</source>
        <translation>%1: hier neu und einem Kontakt ähnlich, den der Dienst inzwischen erhalten hat; beide bleiben</translation>
    </message>
    <message>
        <source>Version to keep of %1, %2</source>
        <translation>Zu behaltende Fassung von %1, %2</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Wählen</translation>
    </message>
</context>
<context>
    <name>TSelGroupForm</name>
    <message>
        <source>Please select a group</source>
        <translation>Bitte wählen Sie eine Gruppe aus</translation>
    </message>
</context>
<context>
    <name>TSessionStore</name>
    <message>
        <source>The sign-in secret is kept in the desktop&apos;s keyring.</source>
        <translation>Das Anmeldegeheimnis liegt im Schlüsselbund der Arbeitsumgebung.</translation>
    </message>
    <message>
        <source>No keyring service is running: the sign-in secret is kept in the session file %1, readable by you only.</source>
        <translation>Es läuft kein Schlüsselbund-Dienst: Das Anmeldegeheimnis liegt in der Sitzungsdatei %1, die nur Sie lesen können.</translation>
    </message>
    <message>
        <source>The desktop&apos;s keyring did not take the sign-in secret: it is kept in the session file %1, readable by you only.</source>
        <translation>Der Schlüsselbund der Arbeitsumgebung hat das Anmeldegeheimnis nicht angenommen: Es liegt in der Sitzungsdatei %1, die nur Sie lesen können.</translation>
    </message>
    <message>
        <source>The sign-in secret is kept in the session file %1, readable by you only, as the settings ask (KeepSecretInFile).</source>
        <translation>Das Anmeldegeheimnis liegt, wie in den Einstellungen verlangt (KeepSecretInFile), in der Sitzungsdatei %1, die nur Sie lesen können.</translation>
    </message>
    <message>
        <source>The sign-in secret is in the session file %1, readable by you only; it moves to the desktop&apos;s keyring when the window or a command next uses the book.</source>
        <translation>Das Anmeldegeheimnis liegt in der Sitzungsdatei %1, die nur Sie lesen können; es wandert in den Schlüsselbund der Arbeitsumgebung, sobald das Fenster oder ein Befehl das Adressbuch das nächste Mal benutzt.</translation>
    </message>
</context>
<context>
    <name>TSnapshotWindow</name>
    <message>
        <source>Restore from snapshot</source>
        <translation>Aus Sicherungsstand wiederherstellen</translation>
    </message>
    <message>
        <source>Choose the state to bring the service back to. The changes that take it there are shown for review before anything is sent.</source>
        <translation>Wählen Sie den Stand, auf den der Dienst zurückgesetzt werden soll. Die Änderungen, die dorthin führen, werden zur Prüfung angezeigt, bevor etwas gesendet wird.</translation>
    </message>
    <message>
        <source>Snapshots</source>
        <translation>Sicherungsstände</translation>
    </message>
    <message>
        <source>Downloaded</source>
        <translation>Heruntergeladen</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Gruppen</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <source>&amp;Restore...</source>
        <translation>&amp;Wiederherstellen...</translation>
    </message>
</context>
<context>
    <name>TVCard</name>
    <message>
        <source>Lines of a picture without the indent of continued lines were skipped: %1.</source>
        <translation>Zeilen eines Bildes ohne die Einrückung von Folgezeilen wurden übersprungen: %1.</translation>
    </message>
    <message>
        <source>This text stands outside a card.</source>
        <translation>Dieser Text steht außerhalb einer Karte.</translation>
    </message>
    <message>
        <source>The card has no END:VCARD.</source>
        <translation>Der Karte fehlt END:VCARD.</translation>
    </message>
    <message>
        <source>The line has no &apos;:&apos; between name and value.</source>
        <translation>Die Zeile hat keinen „:“ zwischen Name und Wert.</translation>
    </message>
    <message>
        <source>vCard version %1 is not supported (2.1, 3.0 and 4.0 are).</source>
        <translation>vCard-Version %1 wird nicht unterstützt (nur 2.1, 3.0 und 4.0).</translation>
    </message>
    <message>
        <source>The character set %1 is not known.</source>
        <translation>Der Zeichensatz %1 ist nicht bekannt.</translation>
    </message>
    <message>
        <source>The card holds nothing that a contact can keep.</source>
        <translation>Die Karte enthält nichts, was ein Kontakt aufnehmen kann.</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
</context>
<context>
    <name>TYContacts</name>
    <message>
        <source>Signing in</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Downloading groups</source>
        <translation>Gruppen werden heruntergeladen</translation>
    </message>
    <message>
        <source>Downloading contacts</source>
        <translation>Kontakte werden heruntergeladen</translation>
    </message>
    <message>
        <source>Uploading 1 change</source>
        <translation>1 Änderung wird hochgeladen</translation>
    </message>
    <message>
        <source>Uploading %1 changes</source>
        <translation>%1 Änderungen werden hochgeladen</translation>
    </message>
    <message>
        <source>Applying the answer</source>
        <translation>Antwort wird übernommen</translation>
    </message>
</context>
<context>
    <name>XmlError</name>
    <message>
        <source>The service&apos;s answer is not well-formed XML: %1 %2</source>
        <translation>Die Antwort des Dienstes ist kein wohlgeformtes XML: %1 %2</translation>
    </message>
    <message>
        <source>at offset %1</source>
        <translation>an Position %1</translation>
    </message>
    <message>
        <source>at offset %1 (%2)</source>
        <translation>an Position %1 (%2)</translation>
    </message>
    <message>
        <source>The service&apos;s answer holds an element &lt;%1&gt; whose content is not a single text</source>
        <translation>Die Antwort des Dienstes enthält ein Element &lt;%1&gt;, dessen Inhalt kein einzelner Text ist</translation>
    </message>
    <message>
        <source> (at offset %1)</source>
        <translation> (an Position %1)</translation>
    </message>
    <message>
        <source>The service&apos;s answer is empty; an XML document was expected</source>
        <translation>Die Antwort des Dienstes ist leer; erwartet wurde ein XML-Dokument</translation>
    </message>
    <message>
        <source>The service&apos;s answer is not valid %1: %2 %3</source>
        <translation>Die Antwort des Dienstes ist kein gültiges %1: %2 %3</translation>
    </message>
    <message>
        <source>The service&apos;s answer uses the character encoding &quot;%1&quot;, which cannot be read (only UTF-8, UTF-16, UTF-32 and ISO-8859-1 can)</source>
        <translation>Die Antwort des Dienstes verwendet die Zeichenkodierung „%1“, die nicht gelesen werden kann (nur UTF-8, UTF-16, UTF-32 und ISO-8859-1)</translation>
    </message>
    <message>
        <source>The service&apos;s answer declares the character encoding &quot;%1&quot; but is not written in it</source>
        <translation>Die Antwort des Dienstes gibt die Zeichenkodierung „%1“ an, ist aber nicht darin geschrieben</translation>
    </message>
    <message>
        <source>The service&apos;s answer is not valid %1: %2 at offset %3</source>
        <translation>Die Antwort des Dienstes ist kein gültiges %1: %2 an Position %3</translation>
    </message>
    <message>
        <source>The service&apos;s answer is not well-formed XML: a NUL character at offset %1</source>
        <translation>Die Antwort des Dienstes ist kein wohlgeformtes XML: ein NUL-Zeichen an Position %1</translation>
    </message>
    <message>
        <source>line %1, column %2</source>
        <translation>Zeile %1, Spalte %2</translation>
    </message>
    <message>
        <source>at %1</source>
        <translation>in %1</translation>
    </message>
    <message>
        <source>a second root element &lt;%1&gt;</source>
        <translation>ein zweites Wurzelelement &lt;%1&gt;</translation>
    </message>
    <message>
        <source>text outside the root element</source>
        <translation>Text außerhalb des Wurzelelements</translation>
    </message>
    <message>
        <source>an XML declaration that does not open the document</source>
        <translation>eine XML-Deklaration, die nicht am Anfang des Dokuments steht</translation>
    </message>
    <message>
        <source>no root element</source>
        <translation>kein Wurzelelement</translation>
    </message>
    <message>
        <source>a byte that is not ASCII</source>
        <translation>ein Byte, das kein ASCII ist</translation>
    </message>
    <message>
        <source>an invalid byte</source>
        <translation>ein ungültiges Byte</translation>
    </message>
    <message>
        <source>a truncated character</source>
        <translation>ein abgeschnittenes Zeichen</translation>
    </message>
    <message>
        <source>an invalid byte sequence</source>
        <translation>eine ungültige Bytefolge</translation>
    </message>
    <message>
        <source>a character that XML does not allow</source>
        <translation>ein Zeichen, das XML nicht erlaubt</translation>
    </message>
    <message>
        <source>a NUL character</source>
        <translation>ein NUL-Zeichen</translation>
    </message>
    <message>
        <source>a control character that XML does not allow</source>
        <translation>ein Steuerzeichen, das XML nicht erlaubt</translation>
    </message>
    <message>
        <source>a character that cannot begin a name</source>
        <translation>ein Zeichen, das keinen Namen beginnen kann</translation>
    </message>
    <message>
        <source>a character that cannot stand in a name</source>
        <translation>ein Zeichen, das in keinem Namen stehen kann</translation>
    </message>
    <message>
        <source>a character reference that is not well-formed</source>
        <translation>eine nicht wohlgeformte Zeichenreferenz</translation>
    </message>
    <message>
        <source>a character reference to a character that XML does not allow</source>
        <translation>eine Zeichenreferenz auf ein Zeichen, das XML nicht erlaubt</translation>
    </message>
    <message>
        <source>a &apos;&amp;&apos; that begins no reference</source>
        <translation>ein „&amp;“, das keine Referenz beginnt</translation>
    </message>
    <message>
        <source>a &apos;&lt;&apos; that begins no tag</source>
        <translation>ein „&lt;“, das kein Tag beginnt</translation>
    </message>
    <message>
        <source>the document ends inside a tag</source>
        <translation>das Dokument endet innerhalb eines Tags</translation>
    </message>
    <message>
        <source>a &apos;/&apos; in a tag not followed by &apos;&gt;&apos;</source>
        <translation>ein „/“ in einem Tag, auf das kein „&gt;“ folgt</translation>
    </message>
    <message>
        <source>an attribute not preceded by white space</source>
        <translation>ein Attribut ohne vorangehenden Leerraum</translation>
    </message>
    <message>
        <source>a tag that is not well-formed</source>
        <translation>ein nicht wohlgeformtes Tag</translation>
    </message>
    <message>
        <source>an attribute without &apos;=&apos;</source>
        <translation>ein Attribut ohne „=“</translation>
    </message>
    <message>
        <source>an attribute value without quotes</source>
        <translation>ein Attributwert ohne Anführungszeichen</translation>
    </message>
    <message>
        <source>the document ends inside an attribute value</source>
        <translation>das Dokument endet innerhalb eines Attributwerts</translation>
    </message>
    <message>
        <source>a &apos;&lt;&apos; in an attribute value</source>
        <translation>ein „&lt;“ in einem Attributwert</translation>
    </message>
    <message>
        <source>an end tag that is not closed</source>
        <translation>ein nicht geschlossenes End-Tag</translation>
    </message>
    <message>
        <source>a comment that is not closed</source>
        <translation>ein nicht geschlossener Kommentar</translation>
    </message>
    <message>
        <source>&quot;--&quot; inside a comment</source>
        <translation>„--“ innerhalb eines Kommentars</translation>
    </message>
    <message>
        <source>a CDATA section that is not closed</source>
        <translation>ein nicht geschlossener CDATA-Abschnitt</translation>
    </message>
    <message>
        <source>a processing instruction without a target</source>
        <translation>eine Verarbeitungsanweisung ohne Ziel</translation>
    </message>
    <message>
        <source>a processing instruction whose target is not followed by a space</source>
        <translation>eine Verarbeitungsanweisung, deren Ziel kein Leerzeichen folgt</translation>
    </message>
    <message>
        <source>a processing instruction that is not closed</source>
        <translation>eine nicht geschlossene Verarbeitungsanweisung</translation>
    </message>
    <message>
        <source>an XML declaration that is not well-formed</source>
        <translation>eine nicht wohlgeformte XML-Deklaration</translation>
    </message>
    <message>
        <source>an element that is not closed</source>
        <translation>ein nicht geschlossenes Element</translation>
    </message>
    <message>
        <source>&quot;]]&gt;&quot; in text</source>
        <translation>„]]&gt;“ im Text</translation>
    </message>
    <message>
        <source>an end tag of the element the piece stands in</source>
        <translation>ein End-Tag des Elements, in dem das Stück steht</translation>
    </message>
    <message>
        <source>a document type declaration inside an element</source>
        <translation>eine Dokumenttyp-Deklaration innerhalb eines Elements</translation>
    </message>
    <message>
        <source>a &apos;&lt;!&apos; that begins no comment or CDATA section</source>
        <translation>ein „&lt;!“, das weder Kommentar noch CDATA-Abschnitt beginnt</translation>
    </message>
    <message>
        <source>a document type declaration (the service&apos;s answers hold none)</source>
        <translation>eine Dokumenttyp-Deklaration (die Antworten des Dienstes enthalten keine)</translation>
    </message>
    <message>
        <source>a &apos;&lt;!&apos; that begins no comment</source>
        <translation>ein „&lt;!“, das keinen Kommentar beginnt</translation>
    </message>
    <message>
        <source>an end tag outside the root element</source>
        <translation>ein End-Tag außerhalb des Wurzelelements</translation>
    </message>
    <message>
        <source>an invalid character</source>
        <translation>ein ungültiges Zeichen</translation>
    </message>
    <message>
        <source>an unpaired surrogate</source>
        <translation>ein Surrogat ohne Partner</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Edits the address book you keep on a contacts web service.</source>
        <translation>Bearbeitet das Adressbuch, das Sie bei einem Kontakte-Webdienst führen.</translation>
    </message>
    <message>
        <source>Read the service settings from FILE instead of the user&apos;s settings.</source>
        <translation>Die Dienst-Einstellungen aus DATEI statt aus den Einstellungen des Benutzers lesen.</translation>
    </message>
    <message>
        <source>pellucard: the settings file &quot;%1&quot; does not exist.</source>
        <translation>pellucard: Die Einstellungsdatei „%1“ existiert nicht.</translation>
    </message>
    <message>
        <source>pellucard: cannot read the settings file &quot;%1&quot;.</source>
        <translation>pellucard: Die Einstellungsdatei „%1“ kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>DATEI</translation>
    </message>
    <message>
        <source>pellucard: Pellucard is already running; its window was brought to the front.</source>
        <translation>pellucard: Pellucard läuft bereits; sein Fenster wurde nach vorn geholt.</translation>
    </message>
    <message>
        <source>The address book is in use by another Pellucard program: pellucard-cli, or a window that does not answer. Let it finish, or close it, and start Pellucard again.

Its lock: %1</source>
        <translation>Das Adressbuch wird von einem anderen Pellucard-Programm benutzt: pellucard-cli oder einem Fenster, das nicht antwortet. Lassen Sie es zu Ende arbeiten oder schließen Sie es, und starten Sie Pellucard erneut.

Seine Sperre: %1</translation>
    </message>
</context>
</TS>
