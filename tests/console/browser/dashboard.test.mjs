// Opens the dashboard in Debian's headless Chromium after the agent has reported twice, and
// checks what an operator sees: the host row with its CPU value, and the host page's chart.
// Exits 77 (skipped) when chromium or playwright-core is not installed.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';

const chromiumPath = '/usr/bin/chromium';
const consoleBin = process.env.KARU_CONSOLE_BINARY;
const agentBin = process.env.KARU_AGENT_BINARY;
const outDir = process.env.KARU_SCREENSHOT_DIR ?? '.';

let playwright;
try {
  playwright = await import('playwright-core');
} catch {
  console.log('SKIP: playwright-core is not installed (scripts/install-deps.sh runs npm ci)');
  process.exit(77);
}
if (!existsSync(chromiumPath)) {
  console.log(`SKIP: ${chromiumPath} is missing (apt package chromium)`);
  process.exit(77);
}

const work = mkdtempSync(join(tmpdir(), 'karu-console-browser-'));
const token = 'browser-test-' + Math.random().toString(36).slice(2);
writeFileSync(join(work, 'token'), token + '\n', { mode: 0o600 });

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: no result after ${ms} ms`)), ms); }),
  ]).finally(() => clearTimeout(timer));
}

// The console on a free port; its log is kept to check that the token never shows.
const consoleProc = spawn(consoleBin, ['-port', '0', '-db', join(work, 'console.db'), '-token-file', join(work, 'token')],
  { stdio: ['ignore', 'pipe', 'pipe'] });
let consoleLog = '';
consoleProc.stdout.on('data', (d) => { consoleLog += d; });
const port = await withTimeout(new Promise((resolve, reject) => {
  consoleProc.stderr.on('data', (d) => {
    consoleLog += d;
    const m = /listening on http:\/\/127\.0\.0\.1:(\d+)\//.exec(consoleLog);
    if (m) resolve(Number(m[1]));
  });
  consoleProc.on('exit', (code) => reject(new Error(`karu-console exited with ${code}:\n${consoleLog}`)));
}), 10000, 'karu-console start');
const base = `http://127.0.0.1:${port}`;

let context;
let failed = false;
try {
  writeFileSync(join(work, 'agent.yml'), `server_url: "${base}"\ntoken: "${token}"\ninterval_seconds: 10\n`);
  for (let i = 0; i < 2; i++) {
    const agent = spawn(agentBin, ['-config', join(work, 'agent.yml'), '-once'], { stdio: 'inherit' });
    const [code] = await withTimeout(once(agent, 'exit'), 30000, 'agent --once');
    assert.equal(code, 0, 'agent --once exit status');
  }
  const wrong = await fetch(`${base}/api/agent/heartbeat`, {
    method: 'POST', headers: { Authorization: 'Bearer not-the-token' }, body: '{}',
  });
  assert.equal(wrong.status, 401);

  const hosts = await (await fetch(`${base}/api/hosts`)).json();
  assert.equal(hosts.length, 1);
  const { hostname, cpu_percent: cpu } = hosts[0];
  assert.equal(typeof cpu, 'number');

  context = await playwright.chromium.launchPersistentContext(mkdtempSync(join(work, 'profile-')), {
    executablePath: chromiumPath,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--no-first-run', '--disable-sync'],
  });
  const page = context.pages()[0] ?? await context.newPage();
  await page.goto(`${base}/`);
  const row = page.locator(`tr.host[data-host="${hostname}"]`);
  await row.waitFor({ timeout: 10000 });
  assert.equal((await row.locator('td.name').innerText()).trim(), hostname);
  assert.equal((await row.locator('td.cpu .num').innerText()).trim(), `${cpu.toFixed(1)} %`);
  await page.screenshot({ path: join(outDir, 'console-dashboard.png'), fullPage: true });

  await row.locator('td.name a').click();
  await page.waitForURL(`${base}/hosts/**`);
  assert.equal(await page.locator('svg.chart polyline.cpu').count(), 1);
  await page.screenshot({ path: join(outDir, 'console-host.png'), fullPage: true });

  assert.ok(!consoleLog.includes(token), 'the console log shows the token');
  assert.ok(!consoleLog.includes('not-the-token'), 'the console log shows a presented token');
  console.log(`dashboard shows ${hostname} at ${cpu.toFixed(1)} % CPU; screenshots in ${outDir}`);
} catch (e) {
  failed = true;
  console.error(e);
  console.error('console log:\n' + consoleLog);
} finally {
  if (context) await context.close();
  consoleProc.kill('SIGTERM');
  const [code] = await withTimeout(once(consoleProc, 'exit'), 10000, 'karu-console stop').catch(() => [null]);
  if (code !== 0) {
    failed = true;
    console.error(`karu-console ended with ${code} after SIGTERM`);
  }
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
