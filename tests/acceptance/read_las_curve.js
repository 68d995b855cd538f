// Reads the curves of a LAS file with las-js, a reader independent of ours,
// and prints the curves' names on a line, then a line of numbers a row.
const { Las } = require('las-js');

async function main() {
  const las = new Las(process.argv[2]);
  const headers = await las.header();
  const data = await las.data();
  const lines = data.map((row) => row.map(Number).join(' '));
  process.stdout.write(headers.join(' ') + '\n' + lines.join('\n') + '\n');
}
main().catch((e) => {
  process.stderr.write(String(e) + '\n');
  process.exit(1);
});
