// Reads an ADIF file with two independent parsers and prints every QSO as
// "PARSER CALL|QSO_DATE|TIME_ON|BAND|MODE|RST_SENT|RST_RCVD", one a line.
// A parser that refuses the file ends the script with exit code 1.
'use strict';
const fs = require('fs');
const { ADIF } = require('tcadif');
const { AdifParser } = require('adif-parser-ts');

const text = fs.readFileSync(process.argv[2], 'latin1');
const fields = ['CALL', 'QSO_DATE', 'TIME_ON', 'BAND', 'MODE', 'RST_SENT', 'RST_RCVD'];
const show = (parser, qso) =>
  console.log(parser + ' ' + fields.map((f) => String(qso[f] ?? qso[f.toLowerCase()] ?? '').toUpperCase()).join('|'));

try {
  for (const qso of ADIF.parse(text).toObject().qsos) show('tcadif', qso);
  for (const qso of AdifParser.parseAdi(text).records) show('adif-parser-ts', qso);
} catch (e) {
  console.error(String(e));
  process.exit(1);
}
