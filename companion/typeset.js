// Typesets one book or card with the pinned Typst for the stand-in companion, in one process.
// Usage: node typeset.js <folder of the typst-ts-node-compiler package> <job.json>
// The job: {"root": the folder holding only this compile's sources, "fonts": [font folders],
//   "pdf": where the PDF goes (outside the root), "preamble": the main file's set-up,
//   "pieces": [{"text": …, "node": index of the Typst card it includes, or absent}]}.
//   A Markdown card's piece may list its formulas: {"formulas": [{"typst": the formula as the
//   text holds it, "placeholder": what stands for it, "name": how the answer names it}]}.
// The main file is <root>/main.typ. When it fails, each listed formula is compiled alone under the
// preamble and the failing ones give way to their placeholders; each Typst card is compiled alone
// too, the failing ones are left out and the rest compiled again.
// Prints {"pages": n, "unreadable": [{"node": i, "why": text}], "refused_formulas": [name],
// "unknown_fonts": [family as Typst names it]} or {"error": text, …}. Typst sets a family no font
// folder holds in fallback fonts and only warns; the families it warned of are passed on.
'use strict';
const fs = require('fs');
const path = require('path');

const [packageDir, jobPath] = process.argv.slice(2);
const { NodeCompiler } = require(path.resolve(packageDir));
const job = JSON.parse(fs.readFileSync(jobPath, 'utf8'));
const compiler = NodeCompiler.create({ workspace: job.root, fontArgs: [{ fontPaths: job.fonts }] });

function errorsOf(result) {
  const diagnostics = result.takeDiagnostics();
  const list = diagnostics ? diagnostics.shortDiagnostics : [];
  return list.filter((d) => d.severity === 1 || d.severity === 'Error').map((d) => d.message);
}

// The compiler takes a main file of the length of one before for that one: each text compiled
// gets a length of its own, a comment of its own width after it.
let compiled = 0;
function compile(args) {
  if (args.mainFileContent !== undefined) args = { mainFileContent: args.mainFileContent + '\n//' + ' '.repeat(compiled++) };
  const result = compiler.compile(args);
  const errors = errorsOf(result);
  return { doc: errors.length ? null : result.result, errors, warnings: errors.length ? [] : warningsOf(result) };
}

function warningsOf(result) {
  const warnings = result.takeWarnings();
  return warnings && warnings.shortDiagnostics ? warnings.shortDiagnostics.map((d) => d.message) : [];
}

function unknownFonts(warnings) {
  const families = [];
  for (const w of warnings) {
    const m = /^unknown font family: (.+)$/.exec(w);
    if (m && !families.includes(m[1])) families.push(m[1]);
  }
  return families;
}

function finish(done, unreadable, refused) {
  const doc = done.doc;
  fs.writeFileSync(job.pdf, compiler.pdf(doc));
  process.stdout.write(JSON.stringify({ pages: doc.numOfPages, unreadable, refused_formulas: refused, unknown_fonts: unknownFonts(done.warnings) }));
}

let first = compile({ mainFilePath: path.join(job.root, 'main.typ') });
if (first.doc) {
  finish(first, [], []);
} else {
  // One formula Typst refuses costs that formula: its placeholder stands where it stood.
  const refused = [];
  for (const piece of job.pieces) {
    const failing = (piece.formulas || []).filter((f) => !compile({ mainFileContent: job.preamble + '\n' + f.typst }).doc);
    for (const f of failing) {
      piece.text = piece.text.split(f.typst).join(f.placeholder);
      refused.push(f.name);
    }
  }
  const unreadable = [];
  for (const piece of job.pieces) {
    if (piece.node === undefined) continue;
    const alone = compile({ mainFileContent: job.preamble + '\n' + piece.text });
    if (!alone.doc) unreadable.push({ node: piece.node, why: alone.errors.join('; ') || 'typesetting failed' });
  }
  const left = new Set(unreadable.map((u) => u.node));
  const kept = job.pieces.filter((p) => p.node === undefined || !left.has(p.node)).map((p) => p.text);
  const again = unreadable.length || refused.length ? compile({ mainFileContent: job.preamble + '\n' + kept.join('\n') }) : first;
  if (again.doc) finish(again, unreadable, refused);
  else process.stdout.write(JSON.stringify({ error: again.errors.join('; ') || 'typesetting failed', unreadable, refused_formulas: refused }));
}
