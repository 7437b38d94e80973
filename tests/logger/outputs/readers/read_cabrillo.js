// Reads a Cabrillo file with the cabrillo package (the columns of the
// Cabrillo QSO template) and prints the header tags as "TAG=VALUE" and every
// QSO as "QSO freq|mo|date|time|sentcall|sentrst|sentexch|rcvdcall|rcvdrst|rcvdexch".
'use strict';
const fs = require('fs');
const cabrillo = require('cabrillo');

const log = cabrillo.cabrilloToObject(fs.readFileSync(process.argv[2], 'utf8'), { contest: 'CQWPX' });
const columns = ['freq', 'mo', 'date', 'time', 'sentcall', 'sentrst', 'sentexch', 'rcvdcall', 'rcvdrst', 'rcvdexch'];
for (const [tag, value] of Object.entries(log)) {
  if (tag !== 'QSO') console.log(tag + '=' + String(value).trim());
}
for (const qso of log.QSO ?? []) console.log('QSO ' + columns.map((c) => qso[c]).join('|'));
