"""vobject, an independent vCard implementation, on the side of test_vcard.

  vcard_vobject.py read FILE    prints, as JSON, every card of FILE as
                                vobject reads it
  vcard_vobject.py write FILE   writes cards made with vobject to FILE and
                                prints, as JSON, the record each card must
                                become when it is imported

Run with /usr/bin/python3, which sees Debian's python3-vobject.
"""
import io
import json
import sys

import vobject
from vobject.icalendar import stringToTextValues


def types_of(line):
    found = []
    for value in line.params.get('TYPE', []):
        found.extend(v.strip().upper() for v in value.split(',') if v.strip())
    return sorted(set(found))


def split_unescaped(raw, separator):
    parts, current, i = [], '', 0
    while i < len(raw):
        c = raw[i]
        if c == '\\' and i + 1 < len(raw):
            current += raw[i:i + 2]
            i += 2
            continue
        if c == separator:
            parts.append(current)
            current = ''
        else:
            current += c
        i += 1
    parts.append(current)
    return parts


def text(value):
    # A value vobject left as a list (unescaped commas) is one text again.
    return ','.join(value) if isinstance(value, list) else value


def read(path):
    with open(path, encoding='utf-8', newline='') as f:
        data = f.read()
    raw_values = []  # per card, the raw values of its user-field lines
    for line, _ in vobject.base.getLogicalLines(io.StringIO(data)):
        name, _, value, _ = vobject.base.parseLine(line)
        if name.upper() == 'BEGIN':
            raw_values.append([])
        elif name.upper() == 'X-PELLUCARD-FIELD':
            raw_values[-1].append(value)
    cards = []
    for index, card in enumerate(vobject.readComponents(data)):
        out = {'version': card.version.value, 'tel': [], 'email': [], 'adr': [], 'url': [],
               'impp': [], 'categories': [], 'nickname': [], 'userFields': []}
        for line in card.getChildren():
            name = line.name.upper()
            if name == 'FN':
                out['fn'] = line.value
            elif name == 'N':
                n = line.value
                out['n'] = [text(n.family), text(n.given), text(n.additional), text(n.prefix),
                            text(n.suffix)]
            elif name == 'TEL':
                out['tel'].append([types_of(line), line.value])
            elif name == 'EMAIL':
                out['email'].append([types_of(line), line.value])
            elif name == 'ADR':
                a = line.value
                out['adr'].append([types_of(line), text(a.box), text(a.extended), text(a.street),
                                   text(a.city), text(a.region), text(a.code), text(a.country)])
            elif name == 'URL':
                out['url'].append([types_of(line), line.value])
            elif name == 'IMPP':
                out['impp'].append(line.value)
            elif name == 'ORG':
                out['org'] = line.value
            elif name in ('TITLE', 'NOTE', 'BDAY', 'X-PHONETIC-FIRST-NAME',
                          'X-PHONETIC-LAST-NAME'):
                out[name.lower()] = line.value
            elif name == 'CATEGORIES':
                out['categories'].extend(line.value)
            elif name == 'NICKNAME':
                out['nickname'].append(text(line.value))
        # The user fields from the lines as written (vobject's own unfolding
        # and line parser): name and value are two escaped components, which
        # vobject's unescaping then reads.
        for raw in raw_values[index]:
            parts = split_unescaped(raw, ';')
            name, value = parts[0], ';'.join(parts[1:])
            out['userFields'].append([''.join(stringToTextValues(name, listSeparator=None)),
                                      ''.join(stringToTextValues(value, listSeparator=None))])
        cards.append(out)
    print(json.dumps(cards, ensure_ascii=False))


def write(path):
    """Cards as vobject writes them, with what each must import as."""
    made = []

    def card(version, lines, expected):
        c = vobject.vCard()
        for name, value, params in lines:
            line = c.add(name)
            line.value = value
            for key, values in params.items():
                line.params[key] = values
        if version != '3.0':
            c.version.value = version
        made.append((c, expected))

    card('3.0', [
        ('n', vobject.vcard.Name(family='M\u00fcller, Sohn', given='J\u00fcrgen',
                                 additional='K.', prefix='Dr.', suffix='MdB'), {}),
        ('fn', 'Dr. J\u00fcrgen K. M\u00fcller, Sohn MdB', {}),
        ('tel', '+49 30 1', {'TYPE': ['WORK', 'VOICE']}),
        ('tel', '+49 171 2', {'TYPE': ['CELL']}),
        ('tel', '+49 30 3', {'TYPE': ['HOME']}),
        ('tel', '+49 30 4', {'TYPE': ['WORK', 'FAX']}),
        ('email', 'jm@example.org', {'TYPE': ['INTERNET', 'HOME']}),
        ('email', 'jm@work.example', {'TYPE': ['INTERNET', 'WORK']}),
        ('adr', vobject.vcard.Address(street='Hauptstra\u00dfe 5; Hinterhaus', city='Berlin',
                                      region='BE', code='10115', country='Deutschland'),
         {'TYPE': ['HOME']}),
        ('org', ['Beispiel; Partner'], {}),
        ('title', 'Leiter, Forschung', {}),
        ('note', 'Zeile eins\nZeile zwei mit \\ Schr\u00e4gstrich und einem sehr langen Text, '
                 'der gefaltet werden muss, weil er l\u00e4nger als 75 Oktette ist', {}),
        ('categories', ['Familie', 'Arbeit, Team'], {}),
        ('bday', '1970-01-31', {}),
        ('url', 'https://example.org/jm', {'TYPE': ['HOME']}),
    ], {
        'LastName': 'M\u00fcller, Sohn', 'FirstName': 'J\u00fcrgen', 'MiddleName': 'K.',
        'Prefix': 'Dr.', 'Suffix': 'MdB', 'BusPhone': '+49 30 1', 'Mobile': '+49 171 2',
        'Phone': '+49 30 3', 'BusFax': '+49 30 4', 'EMail': 'jm@example.org',
        'BusEMail': 'jm@work.example', 'Address': 'Hauptstra\u00dfe 5; Hinterhaus',
        'City': 'Berlin', 'State': 'BE', 'Postal': '10115', 'Country': 'Deutschland',
        'Company': 'Beispiel; Partner', 'JobTitle': 'Leiter, Forschung',
        'Notes': 'Zeile eins\r\nZeile zwei mit \\ Schr\u00e4gstrich und einem sehr langen Text, '
                 'der gefaltet werden muss, weil er l\u00e4nger als 75 Oktette ist',
        'Groups': ['Familie', 'Arbeit, Team'], 'Birthday': '1970-01-31',
        'WebPage': 'https://example.org/jm',
    })
    card('3.0', [
        ('n', vobject.vcard.Name(family='\u5c71\u7530', given='\u592a\u90ce'), {}),
        ('fn', '\u592a\u90ce \u5c71\u7530', {}),
        ('x-phonetic-first-name', '\u305f\u308d\u3046', {}),
        ('x-phonetic-last-name', '\u3084\u307e\u3060', {}),
        ('adr', vobject.vcard.Address(street='1-2-3 \u4e38\u306e\u5185', city='\u6771\u4eac',
                                      code='100-0005', country='\u65e5\u672c'),
         {'TYPE': ['WORK']}),
        ('tel', '+81 3 1', {'TYPE': ['WORK', 'CELL']}),
        ('url', 'https://work.example/\u5c71\u7530', {'TYPE': ['WORK']}),
    ], {
        'LastName': '\u5c71\u7530', 'FirstName': '\u592a\u90ce',
        'FirstNameSound': '\u305f\u308d\u3046', 'LastNameSound': '\u3084\u307e\u3060',
        'BusAddress': '1-2-3 \u4e38\u306e\u5185', 'BusCity': '\u6771\u4eac',
        'BusPostal': '100-0005', 'BusCountry': '\u65e5\u672c', 'BusMobile': '+81 3 1',
        'BusWebPage': 'https://work.example/\u5c71\u7530',
    })
    # A formatted name that is not the name, nicknames, and a TYPE list that
    # vobject quotes because of its comma.
    card('3.0', [
        ('n', vobject.vcard.Name(family='Smith', given='Robert'), {}),
        ('fn', 'Bobby', {}),
        ('nickname', 'Rob', {}),
        ('tel', '+1 555 0100', {'TYPE': ['WORK,VOICE']}),
    ], {
        'LastName': 'Smith', 'FirstName': 'Robert', 'BusPhone': '+1 555 0100',
        'UserFields': ['FN = Bobby', 'NICKNAME = Rob'],
    })
    with open(path, 'w', encoding='utf-8', newline='') as f:
        for c, _ in made:
            f.write(c.serialize())
    print(json.dumps([expected for _, expected in made], ensure_ascii=False))


if __name__ == '__main__':
    {'read': read, 'write': write}[sys.argv[1]](sys.argv[2])
