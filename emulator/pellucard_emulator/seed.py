"""Deterministic sample data: groups and contacts with every kind of field
entry, made from a seed number."""

import random
import unicodedata
import time

GIVEN = ["Anna", "Jonas", "Zoë", "José", "Łukasz", "Søren", "Åsa", "Chloé", "Mikael", "Nuño",
         "Íñigo", "Dagný", "Oğuz", "Çağla", "Jiří", "Ewa", "Björn", "Renée", "Marta", "Théo",
         "Hanna", "Ilse", "Kateřina", "Mirosław", "Noémie", "Pål", "Rūta", "Sinéad", "Tomás",
         "Ülkü", "Václav", "Wiebke", "Yusuf", "Žofie", "Émile", "Gunnhild", "Ioana", "Liesl",
         "Мария", "Дмитрий", "Σοφία", "Νίκος", "さくら", "健太", "Ngọc", "Thảo", "Oluwaseun", "Amara",
         "Pedro", "Fiona"]
FAMILY = ["Berger", "Nowak", "Müller", "García", "Kowalczyk", "Lindqvist", "Østergaard",
          "Fernández", "Ólafsdóttir", "Yılmaz", "Dvořáková", "Novák", "Schröder", "Lefèvre",
          "Brandão", "Kovačić", "Vasquez", "Öztürk", "Jørgensen", "Ní Bhriain", "van der Berg",
          "de la Cruz", "O'Neill", "Szabó", "Horváth", "Wiśniewski", "Petrović", "Häkkinen",
          "Иванова", "Петров", "Παπαδοπούλου", "Γεωργίου", "佐藤", "山本", "Nguyễn", "Trần",
          "Adeyemi", "Mensah", "Costa", "Rossi", "Ferreira", "Kaya", "Šimková", "Ruiz", "Weiß",
          "Gößling", "Aalto", "Sørensen", "Zając", "Moreau"]
MIDDLE = ["Maria", "Johann", "Lou", "Elise", "Karl", "Inés", "Rose"]
PREFIX = ["Dr.", "Prof.", "Mr.", "Ms.", "Mx."]
SUFFIX = ["Jr.", "Sr.", "PhD", "III"]
KANA = {"さくら": "サクラ", "健太": "ケンタ", "佐藤": "サトウ", "山本": "ヤマモト"}
CITIES = [("Berlin", "", "10115", "Germany"), ("Kraków", "Małopolska", "30-001", "Poland"),
          ("São Paulo", "SP", "01000-000", "Brazil"), ("Malmö", "Skåne", "211 20", "Sweden"),
          ("Zürich", "ZH", "8001", "Switzerland"), ("Portland", "OR", "97201", "USA"),
          ("Reykjavík", "", "101", "Iceland"), ("Paris", "Île-de-France", "75001", "France"),
          ("Cork", "Co. Cork", "T12", "Ireland"), ("Thessaloniki", "", "546 21", "Greece"),
          ("Osaka", "大阪府", "530-0001", "Japan"), ("Hà Nội", "", "100000", "Vietnam")]
STREETS = ["Hauptstraße 12", "ul. Floriańska 7", "Rua Augusta 1500", "Storgatan 3B",
           "Bahnhofstrasse 21", "1200 NW Everett St", "Laugavegur 55", "12 rue de Rivoli",
           "5 Grand Parade", "Tsimiski 40", "梅田1-1-3", "Phố Huế 22"]
COMPANIES = ["Birch & Sons Carpentry", "Nordlicht Analytics GmbH", "Café Olé", "Greenfield Farms Co-op",
             "Blue Harbour Shipping", "Vinterhaven Studio", "Atelier Lumière", "Ridgeway Clinic",
             "Kettle & Kiln Ltd.", "Östra Bygg AB"]
JOBS = ["Engineer", "Head of Accounts", "Designer", "Nurse", "Carpenter", "Lecturer", "Chef de cuisine",
        "Data analyst", "Shipping clerk", "Owner"]
GROUP_NAMES = ["Family", "Friends", "Work", "Book club", "Neighbours", "Ärzte & Notdienst",
               "Football <Sunday>", "Chor", "Uni", "Kids' school", "Climbing", "Suppliers"]
NOTES = ["Met at the harbour festival.\nPrefers e-mail.",
         "Allergic to nuts.\nBirthday party every June.\n\nCall after 6 pm.",
         "Lent me the ladder — return it!",
         "Windows line breaks:\r\nfirst\r\nsecond",
         "Übersetzt Verträge.\nSpricht Deutsch, Polski & English.",
         "  leading and trailing spaces  "]
CUSTOM = [("Hobby", ["chess", "climbing", "piano", "sailing", "knitting"]),
          ("Spouse", ["Eva", "Marek", "Ingrid", "Paulo"]),
          ("Lieblingsfarbe", ["grün", "blau", "rot"]),
          ("Kundennummer", ["K-1001", "K-2044", "K-3109"]),
          ("T-shirt size", ["M", "L", "XL"])]


def _slug(text):
    out = []
    for ch in unicodedata.normalize("NFKD", text.lower()):
        if "a" <= ch <= "z" or "0" <= ch <= "9":
            out.append(ch)
    return "".join(out) or "contact"


def _iso(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


def _address(rng):
    place = rng.randrange(len(CITIES))
    city, state, postal, country = CITIES[place]
    return {"street": STREETS[place], "city": city, "stateOrProvince": state,
            "postalCode": postal, "country": country}


def _phone(rng, country="+49"):
    return "%s %d %07d" % (country, rng.randint(30, 899), rng.randint(0, 9999999))


def make_seed(seed, contact_count, group_count):
    """Returns groups and contacts in the shape of the admin state."""
    rng = random.Random(seed)
    base = 1199145600  # 2008-01-01T00:00:00Z
    groups = []
    names = list(GROUP_NAMES)
    rng.shuffle(names)
    # Keep a name that needs escaping among the first few.
    if group_count >= 3 and "Ärzte & Notdienst" not in names[:group_count]:
        names.insert(2, "Ärzte & Notdienst")
        names = list(dict.fromkeys(names))
    for i in range(group_count):
        name = names[i] if i < len(names) else "Group %d" % (i + 1)
        created = base + rng.randint(0, 86400 * 60)
        groups.append({"id": str(i + 1), "name": name, "created": _iso(created),
                       "updated": _iso(created + rng.choice([0, 0, 3600, 86400 * 3]))})
    contacts = []
    field_id = 1

    def field(ftype, value, flags=None, title=None):
        nonlocal field_id
        entry = {"id": str(field_id), "type": ftype, "flags": flags, "title": title, "value": value}
        field_id += 1
        return entry

    for i in range(contact_count):
        given = GIVEN[rng.randrange(len(GIVEN))]
        family = FAMILY[rng.randrange(len(FAMILY))]
        shape = i % 10  # every tenth contact is sparse, one in ten rich
        fields = []
        name = {"givenName": given, "familyName": family, "middleName": "", "prefix": "",
                "suffix": "", "givenNameSound": KANA.get(given, ""), "familyNameSound": KANA.get(family, "")}
        if rng.random() < 0.2:
            name["middleName"] = rng.choice(MIDDLE)
        if rng.random() < 0.15:
            name["prefix"] = rng.choice(PREFIX)
        if rng.random() < 0.08:
            name["suffix"] = rng.choice(SUFFIX)
        fields.append(field("name", name))
        mail = "%s.%s@mail%d.example.org" % (_slug(given), _slug(family), rng.randint(1, 9))
        if shape != 0:
            if rng.random() < 0.8:
                fields.append(field("phone", _phone(rng, "+49 15"), "MOBILE"))
            if rng.random() < 0.5:
                fields.append(field("phone", _phone(rng), "HOME"))
            if rng.random() < 0.85:
                fields.append(field("email", mail))
            if rng.random() < 0.5:
                fields.append(field("address", _address(rng), "HOME"))
            if rng.random() < 0.15:
                fields.append(field("otherid", str(rng.randint(10000000, 999999999)), "ICQ"))
            if rng.random() < 0.15:
                fields.append(field("otherid", "%s_%d@chat.example.net" % (_slug(given), rng.randint(1, 99)), "MSN"))
            if rng.random() < 0.3:
                fields.append(field("link", "https://www.example.com/~%s" % _slug(family), "PERSONAL"))
            if rng.random() < 0.45:
                day, month = rng.randint(1, 28), rng.randint(1, 12)
                value = {"day": str(day), "month": str(month)}
                if rng.random() < 0.6:
                    value["year"] = str(rng.randint(1940, 2005))
                fields.append(field("birthday", value))
        if shape in (1, 2, 3, 5, 8) or rng.random() < 0.1:
            company = rng.choice(COMPANIES)
            fields.append(field("company", company))
            fields.append(field("jobTitle", rng.choice(JOBS)))
            fields.append(field("phone", _phone(rng), "WORK"))
            if rng.random() < 0.5:
                fields.append(field("phone", _phone(rng), "FAX"))
            if rng.random() < 0.4:
                fields.append(field("phone", _phone(rng, "+49 17"), "EXTERNAL"))
            fields.append(field("custom", "%s@%s.example.com" % (_slug(given), _slug(company)[:12]),
                                title="BusinessEMail"))
            if rng.random() < 0.6:
                fields.append(field("custom", "https://%s.example.com/" % _slug(company)[:16],
                                    title="BusinessWebPage"))
            if rng.random() < 0.7:
                fields.append(field("address", _address(rng), "WORK"))
        if rng.random() < 0.3 or shape == 4:
            fields.append(field("notes", rng.choice(NOTES)))
        for title, values in CUSTOM:
            if rng.random() < 0.12:
                fields.append(field("custom", rng.choice(values), title=title))
        # Entries that the client has no place for and must leave alone.
        if shape == 6:
            fields.append(field("phone", _phone(rng)))  # no flags
            fields.append(field("phone", _phone(rng), "PAGER"))
        if shape == 7:
            fields.append(field("nickname", given[:3]))
            fields.append(field("anniversary", {"day": "12", "month": "6", "year": "2001"}))
            fields.append(field("link", "https://blog.example.org/%s" % _slug(given), "BLOG"))
            fields.append(field("address", {"street": "Postfach 12 34", "city": "Hamburg",
                                            "stateOrProvince": "", "postalCode": "20001",
                                            "country": "Germany"}))
        if shape == 9 and rng.random() < 0.5:
            fields.append(field("email", "second.%s" % mail))
            fields.append(field("phone", _phone(rng), ["WORK", "MOBILE"]))
        if shape == 3 and rng.random() < 0.5:
            fields.append(field("custom", "", title="Empty value"))
        if group_count:
            r = rng.random()
            if r < 0.3:
                cats = []
            elif r < 0.75:
                cats = [rng.choice(groups)["id"]]
            else:
                cats = [g["id"] for g in rng.sample(groups, min(len(groups), rng.randint(2, 3)))]
        else:
            cats = []
        created = base + rng.randint(0, 86400 * 400)
        updated = created + rng.choice([0, 60, 86400, 86400 * 30])
        contacts.append({"id": str(i + 1), "created": _iso(created), "updated": _iso(updated),
                         "fields": fields, "categories": cats})
    return {"revision": 1 if contacts or groups else 0, "groups": groups, "contacts": contacts}
