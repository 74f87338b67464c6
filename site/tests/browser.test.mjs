// The demonstration site in a real browser: Playwright driving Debian's Chromium headless against
// the site started over a fresh database. The database is read back with the sqlite3 shell and the
// CPD statement opened with LibreOffice.
import { test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSite, launchBrowser } from './harness.mjs';

const HOSTILE = '"><script>alert(1)</script>';

let site, dir, base, browser, context, page, problems;

function sql(query) {
  return execFileSync(process.env.BRENMOOR254_SQLITE3 || 'sqlite3', [join(dir, 'site.db'), query],
    { encoding: 'utf8' }).trim();
}

before(async () => {
  site = await startSite();
  ({ dir, base } = site);
  browser = await launchBrowser();
  context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1100, height: 900 } });
});

after(async () => {
  await browser?.close();
  const log = site?.log();
  if (log) console.log(log);
  site?.stop();
});

// Every page of every test is watched: a script error, a console error or warning, a failed
// request or a dialog is a fault.
beforeEach(async () => {
  problems = [];
  page = await context.newPage();
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('script error: ' + e.message));
  page.on('requestfailed', (r) => {
    // A download ends its navigation: the browser reports the document request as aborted.
    if (r.resourceType() === 'document' && r.failure()?.errorText === 'net::ERR_ABORTED' && /\.docx$/.test(r.url())) return;
    problems.push('failed request: ' + r.url());
  });
  page.on('response', (r) => {
    if (r.status() >= 400 && r.request().resourceType() !== 'document') problems.push(r.status() + ': ' + r.url());
  });
  page.on('dialog', async (d) => { problems.push('dialog: ' + d.message()); await d.dismiss(); });
});

afterEach(async () => {
  await page.close();
  assert.deepEqual(problems, []);
});

function section(id) { return page.locator('#' + id); }

async function submit(scope) {
  await Promise.all([page.waitForNavigation(), scope.locator('button[type=submit]').click()]);
}

test('a new address typed into the member page is on the page and in the database', async () => {
  await page.goto(base + '/members/1');
  const form = section('address-new');
  await form.locator('#Add1').fill('7 Beck Side');
  await form.locator('#Town').fill('Brenmoor');
  await form.locator('#County').fill('north yorkshire');
  await form.locator('#PostCode').fill(' br2 9zz ');
  await form.locator('#Cref').selectOption({ label: 'United Kingdom' });
  await form.locator('#LocType').selectOption({ label: 'Work' });
  await submit(form);
  assert.match(await page.locator('.notice').innerText(), /The address was saved/);
  const saved = page.locator('section.address', { hasText: '7 Beck Side, Brenmoor, NORTH YORKSHIRE' });
  assert.equal(await saved.count(), 1);
  assert.equal(await saved.locator('#PostCode').inputValue(), 'BR2 9ZZ');
  assert.equal(sql("SELECT l.postcode || '|' || il.type FROM location l JOIN individual_loc il ON " +
    "il.location_ref = l.location_ref WHERE l.address1 = '7 Beck Side' AND il.individual_ref = 1"), 'BR2 9ZZ|31');
});

test('a missing mandatory field gives its validation message and writes nothing', async () => {
  const before = sql('SELECT count(*) FROM location');
  await page.goto(base + '/members/1');
  const form = section('address-new');
  await form.locator('#Add1').fill('8 Beck Side');
  await form.locator('#PostCode').fill('BR2 9ZY');
  await submit(form);
  assert.match(await section('address-new').locator('.messages').innerText(), /Town or city: is a mandatory field\./);
  assert.equal(await section('address-new').locator('#Add1').inputValue(), '8 Beck Side');
  assert.equal(sql('SELECT count(*) FROM location'), before);
});

test('a telephone number is added', async () => {
  await page.goto(base + '/members/1');
  const form = section('telephone-New');
  await form.locator('#TelephoneStdNew').fill('0113');
  await form.locator('#TelephoneNew').fill('4960123');
  await form.locator('#TelephoneExtNew').fill('12');
  await form.locator('#TelType').selectOption({ label: 'Mobile' });
  await submit(form);
  assert.match(await page.locator('.notice').innerText(), /telephone number was saved/);
  const ref = sql("SELECT telephone_ref FROM telephone WHERE number = '4960123' AND std_code = '0113' AND " +
    "extension = '12' AND type = 11 AND individual_ref = 1");
  assert.match(ref, /^\d+$/);
  assert.equal(await page.locator('#Telephone' + ref).inputValue(), '4960123');
});

test('a member and an organisation with that member as contact are added', async () => {
  await page.goto(base + '/members/new');
  await page.locator('#Title').fill('Mr');
  await page.locator('#Forename').fill('David John');
  await page.locator('#Surname').fill('Fairbairn');
  await page.locator('#DOB').fill('02-Mar-1980');
  await page.locator('input[name=Gender][value=M]').check();
  await page.locator('#Email').fill('david.fairbairn@example.org');
  await page.locator('#TelephoneStd').fill('01423');
  await page.locator('#Telephone').fill('500800');
  await page.locator('#Add1').fill('4 Mill Row');
  await page.locator('#Town').fill('Harrogate');
  await page.locator('#PostCode').fill('HG2 0AB');
  await submit(page.locator('main form'));
  assert.equal(await page.locator('h1').innerText(), 'Mr D Fairbairn');
  const member = sql("SELECT individual_ref FROM individual WHERE surname = 'Fairbairn'");
  assert.equal(sql(`SELECT gender || '|' || forenames FROM individual WHERE individual_ref = ${member}`), 'M|David John');
  assert.equal(sql(`SELECT count(*) FROM email WHERE individual_ref = ${member}`), '1');
  assert.equal(sql(`SELECT l.postcode FROM individual_loc il JOIN location l ON l.location_ref = il.location_ref ` +
    `WHERE il.individual_ref = ${member} AND il.main_location = 'Y'`), 'HG2 0AB');

  await page.goto(base + '/organisations/new');
  await page.locator('#CompanyName').fill("Fairbairn & Daughters' Partnership");
  await page.locator('#Email').fill('office@fairbairn.co.uk');
  await page.locator('#oHeadCount').fill('12');
  await page.locator('#contact').selectOption({ label: 'Mr D Fairbairn' });
  await page.locator('#jobtitle').fill('Partner');
  await submit(page.locator('main form'));
  assert.equal(await page.locator('h1').innerText(), "Fairbairn & Daughters' Partnership");
  assert.match(await page.locator('main').innerText(), /Mr D Fairbairn, Partner \(main contact\)/);
  assert.equal(sql(`SELECT o.trading_as || '|' || c.job_title FROM contact c JOIN organisation o ON ` +
    `o.organisation_ref = c.organisation_ref WHERE c.individual_ref = ${member}`),
    "Fairbairn & Daughters' Partnership|Partner");
});

test('the CPD statement downloads and opens in LibreOffice', async () => {
  await page.goto(base + '/members/1');
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('text=CPD statement').click()]);
  const docx = join(dir, 'statement.docx');
  await download.saveAs(docx);
  assert.equal(download.suggestedFilename(), 'cpd-statement-1.docx');
  execFileSync('soffice', ['-env:UserInstallation=file://' + join(dir, 'office'), '--headless',
    '--convert-to', 'txt:Text', '--outdir', dir, docx], { stdio: 'ignore', timeout: 120000 });
  const text = readFileSync(join(dir, 'statement.txt'), 'utf8');
  assert.match(text, /Mrs M A O'Neill BSc/);
  assert.match(text, /Boundary surveying - Course certificate/);
  assert.match(text, /Year 2025/);
});

// Pages with forms, and the forms on them; label texts are left out on purpose: they are the
// site's own markup (they may hold HTML), written by its editors.
const FORM_PAGES = ['/members/1', '/organisations/1', '/members/new', '/members/quick', '/organisations/new',
  '/report', '/mailmerge', '/duplicates', '/card', '/tools'];

async function formsOf(path) {
  await page.goto(base + path);
  // A form in a section is named by the section (new sections appear as forms are saved).
  return page.locator('main form').evaluateAll((forms) => forms.map((f, i) => {
    const s = f.closest('section');
    return s ? `#${s.id} form` : `main form >> nth=${i}`;
  }));
}

test('a hostile value typed into every field comes back as text and runs nowhere', async () => {
  for (const path of FORM_PAGES) {
    for (const selector of await formsOf(path)) {
      await page.goto(base + path);
      const form = page.locator(selector);
      const fields = form.locator('input[type=text]:not([readonly]), input:not([type]), input[type=password], textarea');
      for (let k = 0, n = await fields.count(); k < n; k++) await fields.nth(k).fill(HOSTILE);
      await submit(form);
      const ran = await page.evaluate(() =>
        [...document.scripts].filter((s) => s.textContent.includes('alert(1)')).length);
      assert.equal(ran, 0, `${path} ${selector}: the value became a script`);
    }
  }
  // Where a page shows the values again, they are the typed text.
  await page.goto(base + '/members/1');
  assert.ok((await page.locator('main h3').allInnerTexts()).some((t) => t.includes(HOSTILE)));
  assert.ok((await page.locator('section.address p.block').allInnerTexts()).some((t) => t.includes(HOSTILE)));
  const numbers = await page.locator('section.telephone input[type=text]').evaluateAll((es) => es.map((e) => e.value));
  // The number fields take 18 characters and the code 10: the browser typed that much of the value.
  assert.ok(numbers.includes(HOSTILE.slice(0, 18)) && numbers.includes(HOSTILE.slice(0, 10)), JSON.stringify(numbers));
  await page.goto(base + '/mailmerge');
  await page.locator('#body').fill(HOSTILE);
  await submit(page.locator('main form'));
  assert.equal(await page.locator('#preview').innerText(), HOSTILE);
  await page.goto(base + '/duplicates');
  await page.locator('#surname').fill(HOSTILE);
  await submit(page.locator('main form'));
  assert.equal(await page.locator('#surname').inputValue(), HOSTILE);
  assert.match(await page.locator('pre.sql').innerText(), /a0\.surname = '"><script>alert\(1\)<\/script>'/);
});

test('typing into every field and changing every list logs no error', async () => {
  for (const path of [...FORM_PAGES, '/', '/labels']) {
    await page.goto(base + path);
    const fields = page.locator('main input[type=text]:not([readonly]), main input:not([type]), main textarea');
    for (let k = 0, n = await fields.count(); k < n; k++) await fields.nth(k).pressSequentially('a1');
    const lists = page.locator('main select');
    for (let k = 0, n = await lists.count(); k < n; k++) {
      const values = await lists.nth(k).locator('option').evaluateAll((os) => os.map((o) => o.value));
      for (const v of values) await lists.nth(k).selectOption(v);
    }
    const boxes = page.locator('main input[type=checkbox], main input[type=radio]');
    for (let k = 0, n = await boxes.count(); k < n; k++) await boxes.nth(k).check();
  }
  await page.goto(base + '/mailmerge');
  await page.locator('#mergefield').selectOption('[ACCOUNT]');
  await page.locator('#insertfield').click();
  assert.match(await page.locator('#body').inputValue(), /\[ACCOUNT\]/);
});
