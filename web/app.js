// SPDX-License-Identifier: GPL-3.0-or-later
// The page: the window's parameters with its defaults, passed as typed to the command line's
// batch, which runs in a web worker (worker.js) so that the page stays responsive; progress, the
// chart of every run and the average, the extinction probability and the short report, and the
// files to download.
'use strict';

// The window's fourteen parameters, its labels and defaults (the number of simulations is in
// the form itself).
const PARAMETERS = [
  ['n-ini', 'Initial population size', '100'],
  ['max-age', 'Maximum age', '10'],
  ['surv-prob', 'Maximum survival probability Smax', '0.95'],
  ['alphas', 'AlphaS', '0.001'],
  ['betas', 'BetaS', '1.5'],
  ['rep-prob', 'Maximum reproduction probability Rmax', '0.8'],
  ['alphar', 'AlphaR', '0.0001'],
  ['betar', 'BetaR', '3'],
  ['sett-prob', 'Maximum settlement probability Dmax', '1'],
  ['alphad', 'AlphaD', '0.01'],
  ['betad', 'BetaD', '2'],
  ['avg-steps', 'Avg number of steps per year (1 - n)', '10'],
  ['sink', 'sink factor in low quality habitat (0 - 1)', '0.75'],
];

const $ = (id) => document.getElementById(id);
let worker = null;
const links = {};

function newSeed() {
  const word = new Uint32Array(1);
  crypto.getRandomValues(word);
  return String(word[0]);
}

function buildForm() {
  const grid = $('parameters');
  for (const [name, label, value] of PARAMETERS) {
    const labelElement = document.createElement('label');
    labelElement.htmlFor = name;
    labelElement.textContent = label;
    const input = document.createElement('input');
    input.id = name;
    input.name = name;
    input.value = value;
    input.inputMode = 'decimal';
    grid.append(labelElement, input);
  }
  $('seed').value = newSeed();
  $('map-choice').addEventListener('change', () => {
    $('map-file').disabled = $('map-choice').value !== 'file';
  });
}

async function mapText() {
  if ($('map-choice').value === 'file') {
    const file = $('map-file').files[0];
    if (!file) throw new Error('Choose a map file, or the bundled map.');
    return new Uint8Array(await file.arrayBuffer());
  }
  const response = await fetch('map.txt');
  if (!response.ok) throw new Error('The bundled map could not be loaded.');
  return new Uint8Array(await response.arrayBuffer());
}

function setDownload(id, bytes, type) {
  const link = $(id);
  if (links[id]) URL.revokeObjectURL(links[id]);
  links[id] = null;
  if (bytes) {
    links[id] = URL.createObjectURL(new Blob([bytes], { type }));
    link.href = links[id];
    link.setAttribute('aria-disabled', 'false');
  } else {
    link.removeAttribute('href');
    link.setAttribute('aria-disabled', 'true');
  }
}

function setRunning(running) {
  $('run').disabled = running;
  $('abort').disabled = !running;
}

// Every run's population by year, in grey, and the average over the runs in black.
function drawChart(outputBytes) {
  const canvas = $('chart');
  const context = canvas.getContext('2d');
  context.clearRect(0, 0, canvas.width, canvas.height);
  if (!outputBytes) return;
  const runs = new Map();
  for (const line of new TextDecoder().decode(outputBytes).split('\n')) {
    const fields = line.trim().split(/\s+/).map(Number);
    if (fields.length !== 3 || fields.some(Number.isNaN)) continue;
    const [run, year, count] = fields;
    if (!runs.has(run)) runs.set(run, []);
    runs.get(run)[year] = count;
  }
  if (runs.size === 0) return;
  const years = Math.max(...[...runs.values()].map((counts) => counts.length));
  const average = [];
  for (let year = 0; year < years; ++year) {
    let sum = 0;
    for (const counts of runs.values()) sum += counts[year] ?? 0;
    average[year] = sum / runs.size;
  }
  const top = Math.max(1, ...[...runs.values()].flat().filter((n) => n !== undefined));
  const left = 50, bottom = canvas.height - 30, width = canvas.width - left - 10, height = bottom - 10;
  const x = (year) => left + (width * year) / Math.max(1, years - 1);
  const y = (count) => bottom - (height * count) / top;
  context.strokeStyle = '#000';
  context.beginPath();
  context.moveTo(left, 10);
  context.lineTo(left, bottom);
  context.lineTo(left + width, bottom);
  context.stroke();
  context.fillStyle = '#000';
  context.font = '12px sans-serif';
  context.fillText(String(top), 4, 16);
  context.fillText('0', 4, bottom);
  context.fillText('year ' + (years - 1), left + width - 50, bottom + 20);
  const line = (counts, colour, widthPx) => {
    context.strokeStyle = colour;
    context.lineWidth = widthPx;
    context.beginPath();
    counts.forEach((count, year) => {
      if (count === undefined) return;
      if (year === 0 || counts[year - 1] === undefined) context.moveTo(x(year), y(count));
      else context.lineTo(x(year), y(count));
    });
    context.stroke();
  };
  for (const counts of runs.values()) line(counts, '#9aa5b1', 1);
  line(average, '#000', 2);
  context.lineWidth = 1;
}

async function run(event) {
  event.preventDefault();
  let map;
  try {
    map = await mapText();
  } catch (error) {
    $('progress').textContent = error.message;
    return;
  }
  const args = ['--seed', $('seed').value.trim(), `--n-sim=${$('n-sim').value}`];
  for (const [name] of PARAMETERS) args.push(`--${name}=${$(name).value}`);
  setDownload('download-output', null);
  setDownload('download-report', null);
  $('report').textContent = '';
  $('extinction').textContent = '';
  $('progress').textContent = 'Running…';
  $('progress-bar').value = 0;
  drawChart(null);
  setRunning(true);
  worker = new Worker('worker.js');
  worker.onmessage = ({ data }) => {
    if (data.type === 'progress') {
      $('progress').textContent = `Run ${data.run} of ${data.runs}`;
      $('progress-bar').max = data.runs;
      $('progress-bar').value = data.run;
      return;
    }
    worker.terminate();
    worker = null;
    setRunning(false);
    const result = data.stdout.filter((line) => line.startsWith('extinction probability'));
    $('extinction').textContent = result.join(' ');
    $('report').textContent = [...data.stdout, ...data.stderr].join('\n');
    $('progress').textContent = data.status === 0 ? 'Batch finished.' : 'The batch failed: ' + data.stderr.join(' ');
    setDownload('download-output', data.output, 'text/plain');
    setDownload('download-report', data.report, 'application/json');
    drawChart(data.output);
    $('seed').value = newSeed();
  };
  worker.onerror = (error) => {
    $('progress').textContent = 'The batch could not run: ' + error.message;
    worker = null;
    setRunning(false);
  };
  worker.postMessage({ args, map }, [map.buffer]);
}

function abort() {
  if (!worker) return;
  worker.terminate();
  worker = null;
  setRunning(false);
  $('progress').textContent = 'Aborted.';
}

buildForm();
$('batch').addEventListener('submit', run);
$('abort').addEventListener('click', abort);
