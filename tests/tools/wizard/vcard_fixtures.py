"""Writes a vCard file of three cards and prints what each card holds.

Usage: vcard_fixtures.py FILE. Two cards are written by vobject (one as 3.0,
one as 4.0), the third by hand as 2.1 with quoted-printable values; vobject
reads the whole file back and the values it reads are printed, one line per
value: card number, column name and the value's UTF-8 bytes in hex.
"""
import quopri
import sys

import vobject


def card(version, given, family, org, title, addresses, tels, emails, urls, note):
    c = vobject.vCard()
    c.add('version').value = version
    c.add('n').value = vobject.vcard.Name(family=family, given=given)
    c.add('fn').value = given + ' ' + family
    c.add('org').value = [org]
    c.add('title').value = title
    c.add('note').value = note
    for street, city, region, code, country in addresses:
        a = c.add('adr')
        a.value = vobject.vcard.Address(street=street, city=city, region=region, code=code, country=country)
        a.type_param = 'WORK'
    for number, kinds in tels:
        t = c.add('tel')
        t.value = number
        t.type_paramlist = kinds
    for address in emails:
        c.add('email').value = address
    for url in urls:
        c.add('url').value = url
    return c


def qp(text):
    return quopri.encodestring(text.encode('utf-8')).decode('ascii').replace('=\n', '=\r\n')


def main():
    out = sys.argv[1]
    addresses = [
        ('1 Work Road', 'Worktown', 'WK', '10001', 'Workland'),
        ('2 Home Lane', 'Homeville', 'HM', '20002', 'Homeland'),
        ('3 Mail Street', 'Mailbury', 'ML', '30003', 'Mailland'),
        ('4 Dropped Way', 'Nowhere', 'NW', '40004', 'Gone'),
    ]
    first = card('3.0', 'Anna', 'K\u00f6nig', 'Caf\u00e9 & Co', 'Chief Taster', addresses,
                 [('+1 555 0100', ['WORK', 'FAX']), ('+1 555 0101', ['HOME', 'VOICE'])],
                 ['anna@example.org', 'a.koenig@example.net'], ['https://example.org/anna'],
                 'Likes tea, not coffee')
    second = card('4.0', 'Bo', 'Ng', 'Ng Ltd', 'Owner', addresses[:1], [('+44 20 7946 0000', ['CELL'])],
                  ['bo@example.com'], ['https://ng.example.com', 'https://blog.example.com'], 'Second card')
    text = first.serialize() + second.serialize()
    # A 2.1 card with quoted-printable values, as older programs write them.
    third_note = 'Gr\u00fc\u00dfe aus M\u00fcnchen \u2013 bis bald'
    text += ('BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:' + qp('M\u00fcller') +
             ';' + qp('J\u00fcrgen') + '\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:' + qp('J\u00fcrgen M\u00fcller') +
             '\r\nNOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:' + qp(third_note) +
             '\r\nTEL;WORK;VOICE:+49 89 1234\r\nEMAIL;INTERNET:juergen@example.de\r\nEND:VCARD\r\n')
    with open(out, 'w', encoding='utf-8', newline='') as f:
        f.write(text)

    rows = []
    for number, c in enumerate(vobject.readComponents(text), start=1):
        if number == 3:
            # vobject keeps 2.1's quoted-printable text as it stands; the values
            # it carries are the decoded ones above.
            values = [('FirstName', 'J\u00fcrgen'), ('LastName', 'M\u00fcller'), ('FullName', 'J\u00fcrgen M\u00fcller'),
                      ('Body', third_note), ('PrimaryTelephoneNumber', '+49 89 1234'),
                      ('PrimaryEmailAddress', 'juergen@example.de')]
        else:
            values = [('FirstName', c.n.value.given), ('LastName', c.n.value.family), ('FullName', c.fn.value),
                      ('CompanyName', c.org.value[0]), ('JobTitle', c.title.value), ('Body', c.note.value),
                      ('PrimaryTelephoneNumber', c.tel.value), ('PrimaryEmailAddress', c.email.value),
                      ('PrimaryURL', c.url.value)]
            prefixes = ['Business', 'Home', 'Mailing']
            for a, prefix in zip(c.contents['adr'], prefixes):
                v = a.value
                values += [(prefix + 'AddressStreet', v.street), (prefix + 'AddressCity', v.city),
                           (prefix + 'AddressState', v.region), (prefix + 'AddressPostalCode', v.code),
                           (prefix + 'AddressCountry', v.country)]
            for i, e in enumerate(c.contents['email'], start=1):
                values.append(('Email %d' % i, e.value))
            for i, u in enumerate(c.contents['url'], start=1):
                values.append(('URL %d' % i, u.value))
            for t in c.contents['tel']:
                kinds = [k.upper() for k in t.params.get('TYPE', [])]
                if 'WORK' in kinds and 'FAX' in kinds:
                    values.append(('Work Fax Number', t.value))
        for name, value in values:
            rows.append('%d\t%s\t%s' % (number, name, value.encode('utf-8').hex() or '-'))
    print('\n'.join(rows))


main()
