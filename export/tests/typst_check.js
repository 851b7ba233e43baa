// Compiles Typst documents with the pinned Typst (scripts/setup) in one process and prints, as
// JSON, the ones that fail with their errors. Usage: node typst_check.js <.deps folder> <job.json>
// where the job is {"files": {name: text}, "documents": [{"name": …, "typst": …, "text": bool}]};
// the files are written beside the job, which is the documents' workspace. For a document with
// "text", the answer's "texts" hold the text of its PDF as poppler's pdftotext reads it; for one
// with "shows", "shown" says whether its PDF shows those characters: the same characters in any
// order (a reader copies what is above or below a line in an order of its own), compared in their
// compatibility decomposition (a math italic letter is its letter, an accented letter the letter and
// its accent), without white space and variation selectors, the dot operator and the middle dot
// alike, and the dotless i and j as i and j (as a reader copies the math font's). For one with
// "fonts", "runs" holds its PDF's pieces of text as poppler's pdftohtml reads them, each with the
// family of its font and its box (top, left, width, height in the page's pixels, y downwards),
// in reading order.
'use strict';
const fs = require('fs');
const path = require('path');

const [deps, jobPath] = process.argv.slice(2).map((p) => path.resolve(p));
const { NodeCompiler } = require(path.join(deps, 'typst', 'node_modules', '@myriaddreamin', 'typst-ts-node-compiler'));
const job = JSON.parse(fs.readFileSync(jobPath, 'utf8'));
const workspace = path.dirname(jobPath);
for (const [name, text] of Object.entries(job.files || {})) fs.writeFileSync(path.join(workspace, name), text);

const compiler = NodeCompiler.create({ workspace });
const failed = [];
const texts = {};
const shown = {};
const read = [];
const runs = {};
const characters = (text) =>
  [...text.normalize('NFKD').replace(/[\s\uFE00-\uFE0F]+/g, '').replace(/\u00B7/g, '\u22C5').replace(/\u0131/g, 'i').replace(/\u0237/g, 'j')]
    .sort()
    .join('');
const entities = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
function fontRuns(document) {
  const pdf = path.join(workspace, 'fonts.pdf');
  fs.writeFileSync(pdf, compiler.pdf(document));
  const xml = require('child_process').execFileSync('pdftohtml', ['-xml', '-i', '-stdout', '-q', pdf], { encoding: 'utf8', maxBuffer: 1 << 28 });
  const families = {};
  for (const m of xml.matchAll(/<fontspec id="(\d+)"[^>]* family="([^"]*)"/g)) families[m[1]] = m[2];
  const out = [];
  for (const m of xml.matchAll(/<text top="(-?\d+)" left="(-?\d+)" width="(\d+)" height="(\d+)" font="(\d+)"[^>]*>([\s\S]*?)<\/text>/g)) {
    const text = m[6].replace(/<[^>]*>/g, '').replace(/&(\w+);/g, (e, name) => entities[name] || e);
    out.push({ text, font: families[m[5]] || '', top: +m[1], left: +m[2], width: +m[3], height: +m[4] });
  }
  return out;
}
// The compiler takes a main file of the length of one before for that one: each gets a length
// of its own, a comment of its own width after it.
for (const [index, doc] of job.documents.entries()) {
  const result = compiler.compile({ mainFileContent: doc.typst + '\n//' + ' '.repeat(index) });
  const diagnostics = result.takeDiagnostics();
  const errors = (diagnostics ? diagnostics.shortDiagnostics : []).filter((d) => d.severity === 1 || d.severity === 'Error');
  if (!result.result || errors.length) {
    failed.push({ name: doc.name, errors: errors.map((e) => e.message) });
  } else {
    if (doc.text || doc.shows !== undefined) read.push(doc);
    if (doc.fonts) runs[doc.name] = fontRuns(result.result);
  }
}
// The documents whose text is asked for, read from one PDF that holds them all, each on pages of
// its own after a mark with its number, its equations numbered from 1.
if (read.length) {
  const whole =
    read.map((doc, i) => `QQ${i}QQ\n\n#counter(math.equation).update(0)\n${doc.typst}\n#pagebreak()\n`).join('') +
    `QQ${read.length}QQ`;
  const result = compiler.compile({ mainFileContent: whole });
  const pdf = path.join(workspace, 'text.pdf');
  fs.writeFileSync(pdf, compiler.pdf(result.result));
  const text = require('child_process').execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8', maxBuffer: 1 << 28 });
  read.forEach((doc, i) => {
    const from = text.indexOf(`QQ${i}QQ`);
    const to = text.indexOf(`QQ${i + 1}QQ`);
    texts[doc.name] = from < 0 || to < 0 ? '' : text.slice(from + `QQ${i}QQ`.length, to);
    if (doc.shows !== undefined) shown[doc.name] = characters(texts[doc.name]) === characters(doc.shows);
  });
}
process.stdout.write(JSON.stringify({ compiled: job.documents.length, failed, texts, shown, runs }));
