// The jieba-rs reference of the segmentation benchmark (@node-rs/jieba run by Node.js): tags every
// line of IN with the hidden-Markov guessing on and writes one "word<TAB>tag" line per word to OUT.
//   node segment_jieba_rs.cjs PACKAGES IN OUT   (PACKAGES holds node_modules/@node-rs/…)
const fs = require('fs')
const path = require('path')

const [packages, inPath, outPath] = process.argv.slice(2)
const { Jieba } = require(path.join(packages, 'node_modules/@node-rs/jieba'))
const { dict } = require(path.join(packages, 'node_modules/@node-rs/jieba/dict'))

const jieba = Jieba.withDict(dict)
const lines = fs.readFileSync(inPath, 'utf8').split('\n')
const out = []
for (const line of lines) {
  for (const w of jieba.tag(line, true)) out.push(`${w.word}\t${w.tag}\n`)
}
fs.writeFileSync(outPath, out.join(''))
