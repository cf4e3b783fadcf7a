// SPDX-License-Identifier: GPL-3.0-or-later
// One batch in a worker of its own, off the page's thread: a fresh instance of the command
// line's module (marlune-web.js) runs the batch on files in memory with the command line's
// arguments, reports each run as it ends, and sends back the files it wrote.
/* global createMarlune */
importScripts('marlune-web.js');

onmessage = async (event) => {
  const { args, map } = event.data;
  const stdout = [];
  const stderr = [];
  const module = await createMarlune({
    print: (line) => stdout.push(line),
    printErr: (line) => {
      const run = /^run (\d+) of (?:at most )?(\d+)$/.exec(line);
      if (run) postMessage({ type: 'progress', run: Number(run[1]), runs: Number(run[2]) });
      else stderr.push(line);
    },
  });
  module.FS.mkdir('/batch');
  module.FS.chdir('/batch');
  module.FS.writeFile('map.txt', map);
  let status = 0;
  try {
    status = module.callMain([...args, '--map=map.txt', '--report', 'report.json']);
  } catch (error) {
    if (error && error.name === 'ExitStatus') status = error.status;
    else stderr.push(String(error));
  }
  const read = (name) => {
    try {
      return module.FS.readFile(name);
    } catch {
      return null;
    }
  };
  const output = read('output.txt');
  const report = read('report.json');
  const transfer = [output, report].filter((file) => file).map((file) => file.buffer);
  postMessage({ type: 'done', status, stdout, stderr, output, report }, transfer);
};
