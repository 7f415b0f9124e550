// The JavaScript peer codec (npm `qfs-compression`) on the corpus of scripts/bench-corpus.
//   node qfs_peer.js compress CORPUS WORK     the peer packs every file it can take (it refuses
//       inputs above 0xFFFFFF bytes), writes WORK/<file>.qfs and WORK/peer.tsv
//       (path, size, packed size, compress and decompress CPU s, own round trip 1/0)
//   node qfs_peer.js decode-ours CORPUS WORK  the peer's decoder on every WORK/<file>.<level>.10fb
// Needs NODE_PATH to hold the installed package (the script sets it).
'use strict';
const fs = require('fs');
const path = require('path');
const qfs = require('qfs-compression');

const [mode, corpus, work] = process.argv.slice(2);
const manifest = fs.readFileSync(path.join(corpus, 'manifest.tsv'), 'utf8')
  .split('\n').filter(Boolean).map((line) => line.split('\t')[0]);
// CPU seconds of the process since t0 (user + system), the same measure our side uses: the
// machine is shared, so wall time says more about the neighbours than about the codec.
const now = () => process.cpuUsage();
const seconds = (t0) => {
  const d = process.cpuUsage(t0);
  return (d.user + d.system) / 1e6;
};

if (mode === 'compress') {
  // Warm the JIT on a small input so the first file is not charged for it.
  qfs.decompress(qfs.compress(Buffer.from('warm up the compiler '.repeat(5000))));
  const rows = [];
  for (const rel of manifest) {
    const data = fs.readFileSync(path.join(corpus, rel));
    if (data.length > 0xffffff) {
      console.error(`qfs-compression: ${rel} is above 16 MiB, which it cannot compress`);
      continue;
    }
    let t0 = now();
    const packed = qfs.compress(data);
    const ct = seconds(t0);
    t0 = now();
    const plain = qfs.decompress(packed);
    const dt = seconds(t0);
    const ok = Buffer.compare(Buffer.from(plain), data) === 0 ? 1 : 0;
    fs.mkdirSync(path.dirname(path.join(work, rel)), { recursive: true });
    fs.writeFileSync(path.join(work, `${rel}.qfs`), packed);
    rows.push(`${rel}\t${data.length}\t${packed.length}\t${ct.toFixed(4)}\t${dt.toFixed(4)}\t${ok}`);
    console.error(`qfs-compression: ${rel} ${data.length} -> ${packed.length}${ok ? '' : ' OWN ROUND TRIP FAILED'}`);
  }
  fs.writeFileSync(path.join(work, 'peer.tsv'), rows.join('\n') + '\n');
} else if (mode === 'decode-ours') {
  const counts = {};
  for (const rel of manifest) {
    const data = fs.readFileSync(path.join(corpus, rel));
    for (const level of ['fast', 'default', 'max']) {
      const file = path.join(work, `${rel}.${level}.10fb`);
      if (!fs.existsSync(file)) continue;
      const c = (counts[level] ??= { equal: 0, differ: 0, refused: 0, header90: 0 });
      const block = fs.readFileSync(file);
      if (block[0] === 0x90) {
        c.header90++;  // its decoder reads only the 3-byte size forms
        continue;
      }
      try {
        const plain = qfs.decompress(block);
        if (Buffer.compare(Buffer.from(plain), data) === 0) c.equal++;
        else {
          c.differ++;
          console.error(`peer decoded ${rel} (${level}) to different bytes`);
        }
      } catch (e) {
        c.refused++;
        console.error(`peer refused ${rel} (${level}): ${e.message}`);
      }
    }
  }
  console.log('\n## the peer\'s decoder on our blocks');
  let bad = 0;
  for (const [level, c] of Object.entries(counts)) {
    console.log(`${level.padEnd(8)} equal ${c.equal}, different ${c.differ}, refused ${c.refused}, ` +
      `skipped (90 FB header, above 16 MiB: the peer does not read it) ${c.header90}`);
    bad += c.differ + c.refused;
  }
  process.exitCode = bad ? 1 : 0;
} else {
  console.error('usage: node qfs_peer.js compress|decode-ours CORPUS WORK');
  process.exitCode = 2;
}
