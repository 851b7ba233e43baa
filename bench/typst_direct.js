// The direct run the stand-in's card preview is measured against: the same Typst compile, with the
// same fonts, of a main file that includes the card, written as a PDF.
// Usage: node typst_direct.js <folder of the typst-ts-node-compiler package> <root> <pdf> <font folder>...
'use strict';
const fs = require('fs');
const path = require('path');

const [packageDir, root, pdf, ...fonts] = process.argv.slice(2);
const { NodeCompiler } = require(path.resolve(packageDir));
const compiler = NodeCompiler.create({ workspace: root, fontArgs: [{ fontPaths: fonts }] });
const result = compiler.compile({ mainFilePath: path.join(root, 'main.typ') });
if (!result.result) {
  result.printErrors();
  process.exit(1);
}
fs.writeFileSync(pdf, compiler.pdf(result.result));
