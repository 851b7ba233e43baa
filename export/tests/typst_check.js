// Compiles Typst documents with the pinned Typst (scripts/setup) in one process and prints, as
// JSON, the ones that fail with their errors. Usage: node typst_check.js <.deps folder> <job.json>
// where the job is {"files": {name: text}, "documents": [{"name": …, "typst": …, "text": bool}]};
// the files are written beside the job, which is the documents' workspace. For a document with
// "text", the answer's "texts" hold the text of its PDF as poppler's pdftotext reads it.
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
for (const doc of job.documents) {
  const result = compiler.compile({ mainFileContent: doc.typst });
  const diagnostics = result.takeDiagnostics();
  const errors = (diagnostics ? diagnostics.shortDiagnostics : []).filter((d) => d.severity === 1 || d.severity === 'Error');
  if (!result.result || errors.length) {
    failed.push({ name: doc.name, errors: errors.map((e) => e.message) });
  } else if (doc.text) {
    const pdf = path.join(workspace, 'text.pdf');
    fs.writeFileSync(pdf, compiler.pdf(result.result));
    texts[doc.name] = require('child_process').execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' });
  }
}
process.stdout.write(JSON.stringify({ compiled: job.documents.length, failed, texts }));
