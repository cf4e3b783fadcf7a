// SPDX-License-Identifier: GPL-3.0-or-later
// The page in a real browser (Debian's Chromium, driven by playwright-core): served from
// 127.0.0.1, the parameters of golden batches are typed into the form, Run is pressed, and the
// output.txt downloaded from the page must be the golden file, byte for byte.
// playwright-core starts the browser headless with a new, empty profile of its own.
// Usage: node browser_test.mjs WWW_FOLDER GOLDEN_FOLDER CASE...
import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';

// What the test needs and a build may lack: it is then skipped (77), naming what is missing.
const [www, golden, ...cases] = process.argv.slice(2);
const executablePath = process.env.CHROMIUM ?? '/usr/bin/chromium';
const missing = [];
if (!existsSync(join(www, 'marlune-web.wasm'))) missing.push('the page (scripts/build-web.sh)');
if (!existsSync(executablePath)) missing.push('Chromium (Debian: chromium)');
let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  missing.push('playwright-core (npm ci in web/)');
}
// scripts/test.sh installs and builds all of it, and sets MARLUNE_WEB_REQUIRED=1: there a missing
// part is a failure.
if (missing.length > 0) {
  console.log(`${process.env.MARLUNE_WEB_REQUIRED === '1' ? 'FAILED' : 'skipped'}: missing ` +
              missing.join(', '));
  process.exit(process.env.MARLUNE_WEB_REQUIRED === '1' ? 1 : 77);
}
const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.txt': 'text/plain',
};
const server = createServer((request, response) => {
  let path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
  if (path === '/') path = '/index.html';
  try {
    const body = readFileSync(join(www, path));
    response.writeHead(200, { 'Content-Type': types[extname(path)] ?? 'application/octet-stream' });
    response.end(body);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const address = `http://127.0.0.1:${server.address().port}/`;

const browser = await chromium.launch({
  executablePath,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
let failed = 0;
try {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  for (const name of cases) {
    await page.goto(address);
    const args = readFileSync(join(golden, name, 'args'), 'utf8').trim().split(/\s+/);
    for (let i = 0; i < args.length; ++i) {
      if (args[i] === '--seed') {
        await page.getByLabel('Seed of next Run').fill(args[++i]);
      } else {
        const [, option, value] = /^--([a-z-]+)=(.*)$/.exec(args[i]);
        if (option !== 'map') await page.locator(`#${option}`).fill(value);
      }
    }
    await page.getByLabel('Map', { exact: true }).selectOption('file');
    await page.getByLabel('Map file', { exact: true }).setInputFiles(join(golden, name, 'map.txt'));
    await page.getByRole('button', { name: 'Run' }).click();
    const link = page.locator('#download-output[aria-disabled="false"]');
    await link.waitFor({ timeout: 120000 });
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    const got = readFileSync(await download.path());
    const expected = readFileSync(join(golden, name, 'output.txt'));
    const result = (await page.locator('#extinction').textContent()).trim();
    const expectedResult = readFileSync(join(golden, name, 'result'), 'utf8').split('\n')[0].trim();
    if (!got.equals(expected)) {
      ++failed;
      console.log(`FAILED: ${name}: output.txt differs (${got.length} bytes, expected ${expected.length})`);
    } else if (result !== expectedResult) {
      ++failed;
      console.log(`FAILED: ${name}: the page shows "${result}", expected "${expectedResult}"`);
    } else {
      console.log(`${name}: output.txt and result as the golden ones`);
    }
  }
} finally {
  await browser.close();
  server.close();
}
process.exit(failed === 0 ? 0 : 1);
